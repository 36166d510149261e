// What the settings handler's log lines and library calls share.
#pragma once

#include "platform/qlibc.h"
#include "settings/log_lines.h"

#include <strings.h>
#include <syslog.h>

#include <string>

namespace Vostrel {

// The source name that begins every log line of the settings handler.
constexpr const char* kSettingsSource = "QIRO.Vostrel.Settings";
constexpr const char* kInfoConfPath = "/etc/qiroinfo.conf";

// The system library's record of its last failure, fetched in its order: code, file, line.
struct LibraryError {
    unsigned int code;
    const char* file;
    int line;
};

inline LibraryError FetchLibraryError() {
    LibraryError error;
    error.code = QLIBCErrGet();
    const char* file = QLIBCErrorGetFile();
    error.file = file ? file : "";
    error.line = QLIBCErrorGetLine();
    return error;
}

// Writes "QIRO.Vostrel.Settings:<line> <message>[0x%04X %s:%d]" with `error` at LOG_ERR. The
// number after the source name is the message's fixed line field: it names the message, not a
// line of this code. `message` ends with the blank, if any, that comes before the bracket.
inline void LogWithErrorRecord(int line, const std::string& message, const LibraryError& error) {
    syslog(LOG_ERR, "%s:%d %s[0x%04X %s:%d]", kSettingsSource, line, message.c_str(), error.code,
           error.file, error.line);
}

// The message of a failed write of `key` to the main configuration.
inline std::string UpdateFailure(const char* key) {
    return std::string("Failed to update ") + key + " in " + kInfoConfPath + " ";
}

// A key of the main configuration as the keyed reads take it: the text, empty when unset.
struct KeyedValue {
    int result;  // the library's: negative failure, 0 unset, positive set
    std::string text;
};

// "yes" in any letter case; the configuration flags are compared so.
inline bool IsYesIgnoringCase(const char* text) { return text && strcasecmp(text, "yes") == 0; }

}  // namespace Vostrel
