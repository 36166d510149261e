// The stand-in's reader and writer of `key="value"` configuration text: a key written with
// WithKeyValue reads back as written, and every other key keeps its value.
#include "appliance/config/key_value_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fail(const char* what, const std::string& key) {
    // Aborting is how a target reports a failed check: libFuzzer takes the abort as a crash and
    // keeps the input.
    std::fprintf(stderr, "%s (key \"%s\")\n", what, key.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The limited strings are taken first, because the last call uses up the whole input.
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(48);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const auto before = qiro::standin::AllKeyValues(text);
    std::string found;
    const bool present = qiro::standin::FindKeyValue(text, key, &found);
    const auto listed = before.find(key);
    // The second half reads listed->second only when both readers found the key, since a
    // difference in presence already ends the test.
    if (present != (listed != before.end()) || (present && found != listed->second))
        Fail("FindKeyValue and AllKeyValues disagree", key);

    // Lookups of keys that cannot be stored are compared above too; only the write is limited to
    // storable ones.
    if (!qiro::standin::IsStorableKey(key) || !qiro::standin::IsStorableValue(value)) return 0;
    const std::string written = qiro::standin::WithKeyValue(text, key, value);
    // Text holding a=1, written with b=2, must list exactly a=1 and b=2.
    auto expected = before;
    expected[key] = value;
    if (qiro::standin::AllKeyValues(written) != expected) Fail("a write changed another key or lost its own", key);
    if (!qiro::standin::FindKeyValue(written, key, &found) || found != value) Fail("the key does not read back", key);
    return 0;
}
