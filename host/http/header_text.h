// The small text steps every reader of header values takes: the same trim and the same case
// folding, so that two readers never disagree about one header.
#pragma once

#include <string>

namespace qiro::host {

// `text` without the blanks and tabs at either end (a header value's optional white space).
std::string TrimmedHeaderText(const std::string& text);

// `text` with ASCII letters in lower case (header names and tokens are case-insensitive).
std::string LowerHeaderText(std::string text);

}  // namespace qiro::host
