// The error record that the platform's error functions report (QLIBCErrGet, QLIBCErrorGetFile,
// QLIBCErrorGetLine, WfmLibGetErr, errno). It keeps the last failure until another call fails,
// one record per thread.
#pragma once

#include <string>

namespace standin {

// The stand-in's own error codes.
enum ErrorCode : unsigned int {
    kErrNoRoot = 0x0101,          // QIRO_ROOT is not set: the stand-in touches nothing
    kErrBadArgument = 0x0102,     // a null, malformed or out-of-range argument
    kErrRefusedValue = 0x0103,    // a value that the store cannot hold safely
    kErrIo = 0x0104,              // reading or writing a store failed
    kErrCorrupt = 0x0105,         // a store's content cannot be parsed
    kErrNotFound = 0x0106,        // no such user, record, service or volume
    kErrLockTimeout = 0x0107,     // a file lock was not obtained in time
    kErrNoMemory = 0x0108,
    kErrNoSuchUser = 0x0109,      // identity switch to a user the appliance does not know
};

struct ErrorRecord {
    unsigned int code = 0;
    std::string file;
    int line = 0;
};

// Records a failure of the current call; sets errno to `errnoValue` when it is not 0.
// `file` and `line` default to the caller's place in the stand-in's source.
void RecordError(unsigned int code, int errnoValue = 0, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
// Records a failure exactly as given (fault plan rules).
void RecordErrorAs(unsigned int code, const std::string& file, int line, int errnoValue);

const ErrorRecord& LastError();

}  // namespace standin
