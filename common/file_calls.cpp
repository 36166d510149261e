/*
 * Keeps the system's own calls in one constant FileCalls table, which durable writes go through
 * unless handed another.
 */
#include "common/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace qiro::common {

namespace {

// ::open is variadic, so its address does not fit the table's three-argument pointer.
int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// Filled by position: the order must follow the fields of FileCalls.
const FileCalls kSystemCalls = {SystemOpen, ::mkstemp,    ::write, ::pread,  ::fstat, ::fsync,
                                ::fdatasync, ::fchmod, ::close, ::rename, ::unlink};

}  // namespace

const FileCalls& SystemFileCalls() { return kSystemCalls; }

}  // namespace qiro::common
