#pragma once

#include <cstddef>
#include <string>

namespace Vostrel {

// How many leading bytes of `text` to keep within `limit` bytes: all of it when it fits;
// otherwise, for well-formed UTF-8 (no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF), up to the last whole character that fits, and for any
// other text exactly `limit`.
size_t Utf8CutLength(const std::string& text, size_t limit);

}  // namespace Vostrel
