// What the settings handler's log lines and library calls share.
#pragma once

#include "platform/qlibc.h"

#include <strings.h>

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

// "yes" in any letter case; the configuration flags are compared so.
inline bool IsYesIgnoringCase(const char* text) { return text && strcasecmp(text, "yes") == 0; }

}  // namespace Vostrel
