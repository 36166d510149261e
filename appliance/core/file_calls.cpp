#include "appliance/core/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace qiro::standin {

namespace {

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const FileCalls kSystemCalls = {SystemOpen, ::mkstemp,    ::write, ::pread,  ::fstat, ::fsync,
                                ::fdatasync, ::fchmod, ::close, ::rename, ::unlink};

std::atomic<const FileCalls*> gCalls{&kSystemCalls};

}  // namespace

const FileCalls& CurrentFileCalls() { return *gCalls.load(std::memory_order_acquire); }

void UseFileCalls(const FileCalls* calls) {
    gCalls.store(calls ? calls : &kSystemCalls, std::memory_order_release);
}

}  // namespace qiro::standin
