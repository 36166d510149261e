#include "common/json_text.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>
#include <sstream>

namespace common {

namespace {

// The length of the well-formed UTF-8 sequence at `s` (Unicode's table of well-formed byte
// sequences), or 0 when the byte there starts none.
size_t SequenceLength(const unsigned char* s, size_t left) {
    const unsigned char first = s[0];
    if (first < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;   // no overlong form
        if (first == 0xED) high = 0x9F;  // no surrogate
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;   // no overlong form
        if (first == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return length;
}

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

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What JSON forbids and the library's reader lets through: a comma before a closing bracket
// and a number with a leading zero. Empty when the text has neither.
std::string StrictnessFault(const std::string& text) {
    bool inText = false;
    bool inNumber = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\') ++i;
            else if (c == '"') inText = false;
            continue;
        }
        if (inNumber) {
            inNumber = IsNumberByte(c);
            if (inNumber) continue;
        }
        if (c == '"') {
            inText = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            inNumber = true;
            const size_t digit = c == '-' ? i + 1 : i;
            if (digit + 1 < text.size() && text[digit] == '0' && text[digit + 1] >= '0' && text[digit + 1] <= '9')
                return "a number with a leading zero";
        } else if (c == ',') {
            size_t next = i + 1;
            while (next < text.size() && IsBlank(text[next])) ++next;
            if (next < text.size() && (text[next] == '}' || text[next] == ']')) return "a comma before a closing bracket";
        }
    }
    return std::string();
}

}  // namespace

bool ParseJsonText(const std::string& text, Json::Value* out, std::string* error) {
    std::string errors;
    try {
        // One document, no key twice, no comment around it; one reader per thread.
        thread_local const std::unique_ptr<Json::CharReader> reader = [] {
            Json::CharReaderBuilder builder;
            builder["allowComments"] = false;
            builder["collectComments"] = false;
            builder["failIfExtra"] = true;
            builder["rejectDupKeys"] = true;
            builder["allowTrailingCommas"] = false;
            return std::unique_ptr<Json::CharReader>(builder.newCharReader());
        }();
        Json::Value parsed;
        errors = StrictnessFault(text);
        if (errors.empty() && reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            out->swap(parsed);
            return true;
        }
    } catch (const std::exception& e) {
        // The reader throws past its nesting limit; a text that deep is no document of ours.
        errors = e.what();
    }
    if (error) *error = errors;
    return false;
}

std::string JsonText(const Json::Value& value, JsonLayout layout, JsonBytes bytes) {
    std::ostringstream out;
    WriterFor(layout).write(value, &out);
    return bytes == JsonBytes::kValidUtf8 ? ValidUtf8(out.str()) : out.str();
}

std::string ValidUtf8(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = SequenceLength(bytes + i, text.size() - i);
        if (length == 0) break;
        i += length;
    }
    if (i == text.size()) return text;  // the common case: nothing to replace
    std::string result(text, 0, i);
    while (i < text.size()) {
        const size_t length = SequenceLength(bytes + i, text.size() - i);
        if (length == 0) {
            result += kReplacement;
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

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

}  // namespace common
