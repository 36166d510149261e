// The host's syslog. A module's syslog() calls resolve to this definition (the host exports
// it), so every line a request writes is formatted once, journaled, handed to the sink (the
// command echoes it on standard error) and still sent to the real system log.
#include "host/system_log.h"

#include "appliance/boundary/boundary.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <syslog.h>

namespace qiro::host {

namespace {

LogSink gSink = nullptr;
void* gSinkContext = nullptr;
bool gForward = true;

// "%m" stands for the text of errno as it was when syslog was called.
std::string ExpandErrnoText(const char* format, int savedErrno) {
    std::string expanded;
    const std::string errnoText = strerror(savedErrno);
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            expanded += "%%";
            ++p;
        } else if (p[0] == '%' && p[1] == 'm') {
            for (char c : errnoText) expanded += (c == '%') ? std::string("%%") : std::string(1, c);
            ++p;
        } else {
            expanded += *p;
        }
    }
    return expanded;
}

std::string FormatLine(const char* format, va_list args, int savedErrno) {
    const std::string expanded = ExpandErrnoText(format, savedErrno);
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, expanded.c_str(), measure);
    va_end(measure);
    if (length < 0) return expanded;
    std::string line(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&line[0], line.size(), expanded.c_str(), args);
    line.resize(static_cast<size_t>(length));
    return line;
}

void ForwardToSystemLog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsyslog(priority, format, args);
    va_end(args);
}

void Deliver(int priority, const std::string& line) {
    qiro::standin::UnstoppableCall(qiro::standin::Call::kSyslog, [&] { return qiro::standin::ArgList({priority, line}); }, [&] {
        if (gSink) gSink(priority, line, gSinkContext);
        if (gForward) ForwardToSystemLog(priority, "%s", line.c_str());
    });
}

void LogFormatted(int priority, const char* format, va_list args) {
    const int savedErrno = errno;
    Deliver(priority, FormatLine(format, args, savedErrno));
    errno = savedErrno;
}

}  // namespace

void SetLogSink(LogSink sink, void* context) {
    gSink = sink;
    gSinkContext = context;
}

void SetForwardToSystemLog(bool forward) { gForward = forward; }

}  // namespace qiro::host

extern "C" {

void syslog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qiro::host::LogFormatted(priority, format, args);
    va_end(args);
}

// The name a fortified build calls syslog by.
void __syslog_chk(int priority, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qiro::host::LogFormatted(priority, format, args);
    va_end(args);
}

}  // extern "C"
