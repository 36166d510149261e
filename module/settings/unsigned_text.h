#pragma once

#include <stdint.h>

namespace Vostrel {

// Decimal text to an unsigned 32-bit number exactly as strtoul(text, nullptr, 10) makes it on
// a 32-bit system, whatever the width of long here: leading white space and one sign taken,
// digits up to the first other character, no digits gives 0, beyond the range gives
// 4294967295, and a minus sign negates modulo 2^32.
uint32_t UnsignedFromTextLikeStrtoul32(const char* text);

}  // namespace Vostrel
