#include "host/http/worker_count.h"

#include <sched.h>

#include <algorithm>

namespace qiro::host {

int DefaultWorkerCount() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int processors = ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
    return std::min(8, std::max(1, processors));
}

}  // namespace qiro::host
