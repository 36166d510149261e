// How many processors `serve` may use, and how many workers it starts when --workers is not
// given.
#pragma once

namespace qiro::host {

// The processors this process may run on (its affinity, as taskset or a cgroup set it, not
// the machine's count), at least 1.
int ProcessorsAvailable();

// One worker per processor available, at most 8.
int DefaultWorkerCount();

}  // namespace qiro::host
