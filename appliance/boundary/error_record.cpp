#include "appliance/boundary/error_record.h"

#include <cerrno>
#include <cstring>

namespace standin {

namespace {

ErrorRecord gRecord;

// The record names the source file, not the build machine's path to it.
const char* BaseName(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void RecordError(unsigned int code, int errnoValue, const char* file, int line) {
    gRecord.code = code;
    gRecord.file = BaseName(file);
    gRecord.line = line;
    if (errnoValue != 0) errno = errnoValue;
}

void RecordErrorAs(unsigned int code, const std::string& file, int line, int errnoValue) {
    gRecord.code = code;
    gRecord.file = file;
    gRecord.line = line;
    if (errnoValue != 0) errno = errnoValue;
}

const ErrorRecord& LastError() { return gRecord; }

}  // namespace standin
