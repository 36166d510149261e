// The time as the host's logs and history write it.
#pragma once

#include <string>

namespace qiro::host {

// Now in UTC with milliseconds: "2026-12-24T16:31:42.123Z".
std::string UtcNowText();

}  // namespace qiro::host
