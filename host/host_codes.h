// The one table of the host's own codes: every code that the host answers itself, over HTTP
// or on the command line, with the HTTP status it is served with, the exit status of the
// commands, and what it means in one sentence. Everything else that says these facts (the
// refusals, the runner's statuses, the OpenAPI document, the client's messages, the docs)
// reads them from here.
#pragma once

#include <vector>

namespace qiro::host {

struct HostCode {
    int code;
    int httpStatus;
    int exitStatus;       // of `call` and `settings` (see answer_output.h)
    const char* meaning;  // one plain sentence, for the people who meet the code
};

// Sorted by code, each code once.
const std::vector<HostCode>& HostCodes();

// The code's row; null for a code that is not the host's.
const HostCode* FindHostCode(int code);

// The code's HTTP status; 500 for a code that is not the host's.
int HttpStatusOf(int code);

}  // namespace qiro::host
