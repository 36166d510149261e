#include "appliance/boundary/error_record.h"

#include <cerrno>
#include <cstring>

namespace qiro::standin {

namespace {

// Per thread: the HTTP host's library runs threads of its own, and each thread reads back the
// failure of its own last call.
thread_local ErrorRecord tRecord;

// The record names the source file, not the build machine's path to it.
const char* BaseName(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void RecordError(unsigned int code, int errnoValue, const char* file, int line) {
    tRecord.code = code;
    tRecord.file = BaseName(file);
    tRecord.line = line;
    if (errnoValue != 0) errno = errnoValue;
}

int FailWith(unsigned int code, const char* file, int line) {
    RecordError(code, 0, file, line);
    return -1;
}

bool RecordIoFailure(const char* file, int line) {
    RecordError(kErrIo, errno ? errno : EIO, file, line);
    return false;
}

int BadArgument(const char* file, int line) {
    RecordError(kErrBadArgument, EINVAL, file, line);
    return -1;
}

void RecordErrorAs(unsigned int code, const std::string& file, int line, int errnoValue) {
    tRecord.code = code;
    tRecord.file = file;
    tRecord.line = line;
    if (errnoValue != 0) errno = errnoValue;
}

const ErrorRecord& LastError() { return tRecord; }

}  // namespace qiro::standin
