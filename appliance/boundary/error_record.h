// The error record that the platform's error functions report (QLIBCErrGet, QLIBCErrorGetFile,
// QLIBCErrorGetLine, WfmLibGetErr, errno). It keeps the last failure until another call fails.
// The record is per thread, as errno is: a request never reads the failure of another
// request served at the same time.
#pragma once

#include <string>

namespace qiro::standin {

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
// A call's failure with `code`, errno left alone. -1, for `return FailWith(kErrNotFound);`.
int FailWith(unsigned int code, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A read or write that failed: kErrIo, errno as the failure left it (EIO when it left none).
// False, so that a store can `return RecordIoFailure();`.
bool RecordIoFailure(const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A null, malformed or out-of-range argument: kErrBadArgument with errno EINVAL. -1, the
// failure of the calls that check their arguments so: `return BadArgument();`.
int BadArgument(const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Records a failure exactly as given (fault plan rules).
void RecordErrorAs(unsigned int code, const std::string& file, int line, int errnoValue);

const ErrorRecord& LastError();

}  // namespace qiro::standin
