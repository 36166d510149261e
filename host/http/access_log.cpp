/*
 * Formats a finished request as one line of space-separated fields and writes it to standard
 * error. AccessLine escapes each text field, so a space or line break inside one cannot shift the
 * fields after it, and WriteAccessLine adds the line break before its single write.
 */
#include "host/http/access_log.h"

#include "host/utc_time.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace qiro::host {

namespace {

// Printable ASCII other than space stays; everything else as %XX.
std::string Escaped(const std::string& text) {
    if (text.empty()) return "-";
    std::string out;
    for (unsigned char c : text) {
        // The percent sign is escaped too, so that decoding is unambiguous: a literal "%20"
        // becomes "%2520", while a space becomes "%20".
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

}  // namespace

std::string AccessLine(const AccessRecord& record) {
    char milliseconds[32];
    std::snprintf(milliseconds, sizeof milliseconds, "%.2fms", record.milliseconds);
    const std::string status = record.status ? std::to_string(record.status) : "-";
    return UtcNowText() + " " + Escaped(record.clientAddress) + " " + Escaped(record.method) + " " +
           Escaped(record.path) + " " + status + " " + milliseconds + " " + Escaped(record.user);
}

void WriteAccessLine(const AccessRecord& record) {
    const std::string line = AccessLine(record) + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

}  // namespace qiro::host
