/*
 * Reads white space, sign and digits in one pass, counting in 64 bits so that passing the 32-bit
 * limit can be seen.
 */
#include "settings/unsigned_text.h"

namespace Vostrel {

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

uint32_t UnsignedFromTextLikeStrtoul32(const char* text) {
    constexpr uint64_t kMax = 0xFFFFFFFFu;
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!overflow) value = value * 10 + static_cast<uint64_t>(*p - '0');
        // The value is at most 4294967295 before a step, so ten times that plus 9 still fits; once
        // over, later digits are skipped.
        if (value > kMax) overflow = true;
    }
    if (overflow) return static_cast<uint32_t>(kMax);
    const uint32_t magnitude = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

}  // namespace Vostrel
