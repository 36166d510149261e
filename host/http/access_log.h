// One line per request on standard error: time, client address, HTTP method, path, status,
// milliseconds, user ("-" when none). It never holds a body, a cookie or a header's value.
#pragma once

#include <string>

namespace qiro::host {

struct AccessRecord {
    std::string clientAddress;
    std::string method;
    std::string path;
    int status = 0;  // 0: the request was never answered
    double milliseconds = 0;
    std::string user;
};

// The line, without its line break; bytes that could forge or break a line are escaped.
std::string AccessLine(const AccessRecord& record);

// Writes the line to standard error in one write, so that workers' lines never interleave.
void WriteAccessLine(const AccessRecord& record);

}  // namespace qiro::host
