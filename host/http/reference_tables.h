// The endpoint rows and the table of host codes as the Markdown tables of docs/http.md, so
// that the reference is generated from the tables and a test holds the docs to them.
#pragma once

#include <string>

namespace qiro::host {

// | Request | Who may call it | What it does | Body | Answer | Refused with (status: codes) |,
// a line per row.
std::string EndpointReferenceTable();

// | Code | HTTP status | Exit status | Meaning |, a line per host code.
std::string HostCodeReferenceTable();

}  // namespace qiro::host
