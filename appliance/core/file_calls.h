// The system calls through which the stand-in's stores are written durably. A test replaces
// them with a model of the disk to see what a power cut keeps of each write.
#pragma once

#include "common/file_calls.h"

namespace qiro::standin {

using qiro::common::FileCalls;

// The calls in use: the system's unless a test installed others.
const FileCalls& CurrentFileCalls();

// Installs `calls` for every later durable write and append; null puts the system's back.
// Not for concurrent use: a test installs them before it writes.
void UseFileCalls(const FileCalls* calls);

}  // namespace qiro::standin
