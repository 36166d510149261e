// How many workers `serve` starts when --workers is not given.
#pragma once

namespace qiro::host {

// One per processor this process may run on (its affinity, as taskset or a cgroup set it,
// not the machine's count), at least 1 and at most 8.
int DefaultWorkerCount();

}  // namespace qiro::host
