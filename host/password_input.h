// A password typed or piped in: read once, never echoed.
#pragma once

#include <string>

namespace qiro::host {

// The first line of standard input, without its line ending; without echo, after a prompt on
// standard error, when standard input is a terminal. False when there is no line to read.
bool ReadPasswordLine(std::string* password);

}  // namespace qiro::host
