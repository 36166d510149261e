#include "host/http/worker_count.h"

#include <sched.h>

#include <algorithm>

namespace qiro::host {

int ProcessorsAvailable() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
    return std::max(1, CPU_COUNT(&usable));
}

int DefaultWorkerCount() { return std::min(8, ProcessorsAvailable()); }

}  // namespace qiro::host
