/*
 * Guards the strict reader, so that a std::exception leaving it becomes a plain false with a
 * message, and writes values back as text. Both document parsers go through one helper and differ
 * only in the flag that keeps a string's bytes outside UTF-8; the event reading has a guard of its
 * own. Writing goes the other way: a writer kept per thread produces the whole text, which is then
 * made valid UTF-8 unless the caller wants the bytes as stored.
 */
#include "common/json_text.h"

#include "common/json_reader.h"

#include <json/writer.h>

#include <exception>
#include <memory>
#include <sstream>

namespace qiro::common {

namespace {

// The reference is to the calling thread's own writer, so it must not be handed to another thread.
Json::StreamWriter& WriterFor(JsonLayout layout) {
    // A writer keeps state while it writes: one of each layout per thread.
    static thread_local std::unique_ptr<Json::StreamWriter> writers[2];
    std::unique_ptr<Json::StreamWriter>& writer = writers[layout == JsonLayout::kLine ? 0 : 1];
    if (!writer) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = layout == JsonLayout::kLine ? "" : "  ";
        // Bytes of texts as they are; ValidUtf8 then makes the whole text well-formed.
        builder["emitUTF8"] = true;
        writer.reset(builder.newStreamWriter());
    }
    return *writer;
}

}  // namespace

namespace {

bool ReadWithinMemory(const std::string& text, Json::Value* out, std::string* error, bool storedBytes) {
    try {
        return ReadStrictJson(text, out, error, storedBytes);
    } catch (const std::exception&) {
        // A text whose values cannot be held in memory is no document of ours.
        if (error) *error = "the document does not fit in memory";
        return false;
    }
}

}  // namespace

bool ParseJsonText(const std::string& text, Json::Value* out, std::string* error) {
    return ReadWithinMemory(text, out, error, false);
}

bool ParseStoredJsonText(const std::string& text, Json::Value* out, std::string* error) {
    return ReadWithinMemory(text, out, error, true);
}

bool ReadStoredJsonEvents(const std::string& text, JsonEvents* events, std::string* error) {
    try {
        return ReadStrictJsonEvents(text, events, error, true);
    } catch (const std::exception&) {
        if (error) *error = "the document does not fit in memory";
        return false;
    }
}

std::string JsonText(const Json::Value& value, JsonLayout layout, JsonBytes bytes) {
    std::ostringstream out;
    WriterFor(layout).write(value, &out);
    return bytes == JsonBytes::kValidUtf8 ? ValidUtf8(out.str()) : out.str();
}

// The first loop only looks for a bad byte, and a clean text is returned as it is. Otherwise the
// good start is copied and the rest rebuilt: bytes 61 E2 82 28 give "a", U+FFFD twice, then "(",
// one replacement for each byte of the cut-off sequence.
std::string ValidUtf8(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = Utf8SequenceLength(bytes + i, text.size() - i);
        if (length == 0) break;
        i += length;
    }
    if (i == text.size()) return text;  // the common case: nothing to replace
    std::string result(text, 0, i);
    while (i < text.size()) {
        const size_t length = Utf8SequenceLength(bytes + i, text.size() - i);
        if (length == 0) {
            result += kReplacement;
            // One byte at a time, so that a good sequence starting right after a bad byte is still
            // found.
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

// The type is compared directly because jsoncpp's isInt64 also accepts a real such as 3.0. An
// unsigned value is compared with `high` before it is cast: 9223372036854775808 exceeds the
// greatest long long and is refused instead of turning negative. A negative `high` is ruled out
// first, since as unsigned it would be huge. On false, `out` is left alone.
bool JsonIntegerIn(const Json::Value& value, long long low, long long high, long long* out) {
    long long number = 0;
    if (value.type() == Json::intValue)
        number = value.asInt64();
    else if (value.type() == Json::uintValue && high >= 0 &&
             value.asUInt64() <= static_cast<Json::UInt64>(high))
        number = static_cast<long long>(value.asUInt64());
    else
        return false;
    if (number < low || number > high) return false;
    if (out) *out = number;
    return true;
}

}  // namespace qiro::common
