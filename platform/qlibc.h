// The appliance's system library: key=value configuration files, the configuration
// reader, file locks, the error record and string lists.
// Every call reports failure with a negative result (or null) and sets the error record.
#pragma once

#include <stdint.h>

extern "C" {

// The key=value value of `key` in `file`, copied NUL-terminated into `buffer` (cut to
// `size` - 1 bytes). Negative: failure. 0: the key is not set, the buffer is untouched.
// Positive: the value is in the buffer. `flags` is 0.
int QLIBCFileGetKeyValue(const char* file, const char* key, char* buffer, int size, int flags);

// 1 exactly when `key` in `file` holds `value`; 0 when it holds another value or none;
// negative on failure. `flags` is 0.
int QLIBCFileCheckKeyValue(const char* file, const char* key, const char* value, int flags);

// Stores `value` under `key` in "/etc/qiroinfo.conf". Negative (-1) on failure; a value
// holding a line break, a double quote, a backslash or another control character is refused.
int QLIBCINFOSetKeyValue(const char* key, const char* value);

// File locks between processes. `lock` = lock high part | 5 (shared) or | 6 (exclusive);
// `timeoutSeconds` bounds the wait. 0 when held. QLIBCFileUnlock takes the high part alone
// and releases what this process holds of it; without a held lock it does nothing.
int QLIBCFileLock(unsigned int lock, int timeoutSeconds);
int QLIBCFileUnlock(unsigned int lock);

// The error record of the last failing library call; reading it changes nothing.
unsigned int QLIBCErrGet(void);
const char* QLIBCErrorGetFile(void);
int QLIBCErrorGetLine(void);

// A list of NUL-terminated strings: `count` items in `items`, in order.
typedef struct QLIBC_SZLIST {
    int32_t count;
    char** items;
    int32_t capacity;  // the list's own bookkeeping
} QLIBC_SZLIST;

// A new empty list with room for `size` items to start with (it grows), or null.
QLIBC_SZLIST* QLIBCSzListAlloc(int size);
// Splits `text` at each byte of `separators` into `*list`, taking no empty piece.
// Negative: failure; 0: nothing taken; positive: the number of pieces in the list.
int QLIBCStrSep(const char* text, const char* separators, QLIBC_SZLIST** list);
void QLIBCSzListFree(QLIBC_SZLIST* list);

}  // extern "C"

namespace QIRO {

// Reader of the main system configuration ("/etc/qiroinfo.conf") and of its factory
// defaults. A text it returns stays valid while the reader lives.
class QiroConf {
public:
    QiroConf();
    ~QiroConf();
    QiroConf(const QiroConf&) = delete;
    QiroConf& operator=(const QiroConf&) = delete;

    // The key's current text, or `fallback` when it is not set or cannot be read.
    const char* Info(const char* key, const char* fallback);
    // The same lookup in the factory defaults.
    const char* Def(const char* key, const char* fallback);

private:
    struct Snapshot;
    Snapshot* snapshot_;
};

}  // namespace QIRO
