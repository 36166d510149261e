/*
 * Builds the access line of one request and writes it to standard error. AccessLine stamps the
 * time at which it is called and passes the text fields through Escaped, so no field holds a space
 * and the line splits at spaces into seven fields.
 */
#include "host/http/access_log.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace qirohost {

namespace {

// Printable ASCII other than space stays; everything else as %XX.
std::string Escaped(const std::string& text) {
    if (text.empty()) return "-";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so each prints as two digits: the bytes
    // C3 A9 become %C3%A9. A percent sign becomes %25, which keeps escapes unambiguous.
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string UtcTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts;
    gmtime_r(&now.tv_sec, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  now.tv_nsec / 1000000);
    return text;
}

}  // namespace

std::string AccessLine(const AccessRecord& record) {
    char milliseconds[32];
    std::snprintf(milliseconds, sizeof milliseconds, "%.2fms", record.milliseconds);
    const std::string status = record.status ? std::to_string(record.status) : "-";
    return UtcTime() + " " + Escaped(record.clientAddress) + " " + Escaped(record.method) + " " +
           Escaped(record.path) + " " + status + " " + milliseconds + " " + Escaped(record.user);
}

void WriteAccessLine(const AccessRecord& record) {
    const std::string line = AccessLine(record) + "\n";
    // A failed write is ignored, so logging does not fail the request.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

}  // namespace qirohost
