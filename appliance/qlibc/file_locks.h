// The lock files of QLIBCFileLock: one per lock word's high part, among the stores' lock files.
#pragma once

#include <string>

namespace qiro::standin {

// The name (LockFileFor's) of the lock file of the lock words whose high part is `high`.
std::string LockWordFileName(unsigned int high);

}  // namespace qiro::standin
