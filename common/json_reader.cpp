/*
 * Reads JSON text strictly in one recursive pass, either into a Json::Value or as a run of events.
 * StrictReader holds the grammar and the position; what it reads goes to a sink, DocumentSink or
 * EventSink, whose Place type says where the next value belongs. Value picks the reader by the
 * first byte, and Object and Array call back into Value for what they contain. Each step returns
 * false at a fault and its caller returns at once, so the first fault is the one kept for Fault to
 * word. Duplicate keys, deep nesting and trailing text are refused.
 */
#include "common/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_set>
#include <vector>

namespace qiro::common {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digit's value, or -1 for a character that is no hex digit, which Unit turns into a fault.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point as one to four bytes: 0xE9 gives C3 A9, 0x1F600 gives F0 9F 98 80. It
// does not check for surrogates or an upper bound; Escape passes neither a surrogate nor more than
// 0x10FFFF.
void AppendUtf8(unsigned int point, std::string* out) {
    if (point < 0x80) {
        *out += static_cast<char>(point);
    } else if (point < 0x800) {
        *out += static_cast<char>(0xC0 | (point >> 6));
        *out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out += static_cast<char>(0xE0 | (point >> 12));
        *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (point >> 18));
        *out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// A byte as a refusal names it: printable ASCII in quotes, anything else by its value.
std::string ByteName(unsigned char byte) {
    // The range starts above 0x20, so a space is named as byte 0x20 and not as a hard-to-see
    // quoted blank.
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
    char name[16];
    std::snprintf(name, sizeof name, "byte 0x%02X", byte);
    return name;
}

// At least four upper-case hex digits. The buffer suits the callers, whose values are single
// UTF-16 units or bytes, at most 0xFFFF.
std::string Hex4(unsigned int unit) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unit);
    return name;
}

// Where a document's values go: into a Json::Value, each in the place its parent gives it.
struct DocumentSink {
    using Place = Json::Value*;
    void Scalar(Place place, Json::Value value) { *place = std::move(value); }
    void Text(Place place, const std::string& text) { *place = Json::Value(text); }
    // The array itself becomes the place that Element later appends to, so the same pointer is
    // handed back.
    Place BeginArray(Place place) {
        *place = Json::Value(Json::arrayValue);
        return place;
    }
    // Appends a null first and returns its address; the reader then fills that slot before it asks
    // for the next element.
    Place Element(Place array) { return &array->append(Json::Value()); }
    void EndArray(Place) {}
    Place BeginObject(Place place) {
        *place = Json::Value(Json::objectValue);
        return place;
    }
    bool HasKey(Place object, const std::string& key) { return object->isMember(key); }
    // operator[] creates the member when it is missing, so HasKey has to be asked before this
    // call: afterwards the key would count as present.
    Place Member(Place object, const std::string& key) { return &(*object)[key]; }
    void EndObject(Place) {}
};

// The keys met so far in one object, to refuse a key named twice: a short list while the
// object is small (most are), a hash set once it is not.
class KeysSeen {
public:
    bool Has(const std::string& key) const {
        // Once many_ holds anything it holds the keys of few_ too, so one lookup there is enough.
        if (!many_.empty()) return many_.count(key) != 0;
        return std::find(few_.begin(), few_.end(), key) != few_.end();
    }
    void Add(const std::string& key) {
        if (many_.empty() && few_.size() < kFew) {
            few_.push_back(key);
            return;
        }
        // The 17th key lands here: the 16 in few_ are copied over first, then the new one is
        // added. From then on few_ is neither read nor extended.
        if (many_.empty()) many_.insert(few_.begin(), few_.end());
        many_.insert(key);
    }

private:
    static constexpr size_t kFew = 16;
    std::vector<std::string> few_;
    std::unordered_set<std::string> many_;
};

// Where the values go when no document is built: to a JsonEvents, in the text's order.
class EventSink {
public:
    // Empty, because events carry their place by order alone: a value belongs to the innermost
    // open array or object, after its latest key.
    struct Place {};
    explicit EventSink(JsonEvents& events) : events_(events) {}
    void Scalar(Place, const Json::Value& value) { events_.Scalar(value); }
    void Text(Place, const std::string& text) { events_.Text(text); }
    Place BeginArray(Place) {
        events_.BeginArray();
        return {};
    }
    Place Element(Place) { return {}; }
    void EndArray(Place) { events_.EndArray(); }
    Place BeginObject(Place) {
        // Each object gets its own key list, so a nested object may reuse a key of the one around
        // it. EndObject drops the list and the outer object's becomes the last again.
        open_.emplace_back();
        events_.BeginObject();
        return {};
    }
    // Valid only between BeginObject and EndObject, when open_ is not empty.
    bool HasKey(Place, const std::string& key) { return open_.back().Has(key); }
    // Records the key for HasKey and announces it before its value is read, so the listener gets
    // Key and then the value's events.
    Place Member(Place, const std::string& key) {
        open_.back().Add(key);
        events_.Key(key);
        return {};
    }
    void EndObject(Place) {
        open_.pop_back();
        events_.EndObject();
    }

private:
    JsonEvents& events_;
    std::vector<KeysSeen> open_;  // the objects open now, innermost last
};

// One pass over the text; the first fault stops it and keeps where it was found.
template <typename Sink>
class StrictReader {
public:
    using Place = typename Sink::Place;
    // Text and sink are kept by reference and must outlive the reader. One reader serves one text,
    // since nothing sets the position back to the start.
    StrictReader(const std::string& text, bool storedBytes, Sink& sink)
        : text_(text), storedBytes_(storedBytes), sink_(sink) {}

    // Accepts one value of any kind, scalars included, with blanks on either side. The end is
    // judged by the text's size, so a NUL byte is refused like any other stray byte and does not
    // end the text.
    bool Document(Place out) {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) return Fail("a byte order mark before the document");
        SkipBlanks();
        if (AtEnd()) return Fail(text_.empty() ? "an empty text, no document" : "no document, only blanks");
        if (!Value(out, 0)) return false;
        SkipBlanks();
        if (!AtEnd()) return Fail(ByteName(Byte()) + " after the end of the document");
        return true;
    }

    std::string Fault() const {
        // The text before the fault is valid UTF-8: a character is a byte that continues none.
        int column = 1;
        for (size_t i = faultLineStart_; i < faultAt_; ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
        return "line " + std::to_string(faultLine_) + ", column " + std::to_string(column) + ": " + what_;
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    unsigned char Byte() const { return static_cast<unsigned char>(text_[at_]); }

    bool Fail(const std::string& what) { return FailAt(at_, what); }

    // Pairs `at` with the current line, so `at` must lie on that line. A number or a string cannot
    // span lines, which lets their readers point back to where a number or escape began. Returning
    // false lets callers write "return Fail(...)".
    bool FailAt(size_t at, const std::string& what) {
        faultAt_ = at;
        faultLine_ = line_;
        faultLineStart_ = lineStart_;
        what_ = what;
        return false;
    }

    // The one place where lines are counted: a raw line break anywhere else is a fault. Only '\n'
    // starts a line, so "\r\n" counts once.
    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                lineStart_ = at_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++at_;
        }
    }

    bool Value(Place out, int depth) {
        if (AtEnd()) return Fail("the text ends where a value should begin");
        const char c = text_[at_];
        if (c == '{' || c == '[') {
            // The outermost bracket is tested at depth 0, so exactly kJsonNestingLimit levels pass
            // and one more is refused. This also bounds the recursion through Object and Array,
            // and with it the stack used.
            if (depth >= kJsonNestingLimit)
                return Fail("nested deeper than " + std::to_string(kJsonNestingLimit) + " levels");
            return c == '{' ? Object(out, depth + 1) : Array(out, depth + 1);
        }
        if (c == '"') {
            std::string text;
            if (!Text(&text)) return false;
            sink_.Text(out, text);
            return true;
        }
        if (c == '-' || IsDigit(c)) return Number(out);
        if (c == 't') return Literal("true", Json::Value(true), out);
        if (c == 'f') return Literal("false", Json::Value(false), out);
        if (c == 'n') return Literal("null", Json::Value(), out);
        if (c == '+') return Fail("a plus sign before a number");
        if (c == ']' || c == '}') return Fail(ByteName(Byte()) + " where a value should be (a comma before it?)");
        return Fail(ByteName(Byte()) + " where a value should begin");
    }

    // Compares only the word's own length. In "truex" the word is accepted and the x is refused by
    // whatever reads next, Separator or Document.
    bool Literal(const char* word, const Json::Value& value, Place out) {
        const std::string expected(word);
        if (text_.compare(at_, expected.size(), expected) != 0) return Fail("not a value: expected " + expected);
        at_ += expected.size();
        sink_.Scalar(out, value);
        return true;
    }

    // After a member or element: a comma, or the closing bracket. False at a fault.
    bool Separator(char closing, bool* more) {
        SkipBlanks();
        if (AtEnd()) return Fail(std::string("the text ends before the closing '") + closing + "'");
        if (text_[at_] == ',') {
            ++at_;
            SkipBlanks();
            // Refuses a trailing comma as in [1,] here, where the message can name it. If the text
            // ends after the comma, `more` is true and the caller's next round reports the end.
            if (!AtEnd() && (text_[at_] == ']' || text_[at_] == '}')) return Fail("a comma before a closing bracket");
            *more = true;
            return true;
        }
        if (text_[at_] == closing) {
            ++at_;
            *more = false;
            return true;
        }
        return Fail(ByteName(Byte()) + " where a comma or '" + closing + "' should be");
    }

    bool Array(Place out, int depth) {
        ++at_;
        const Place array = sink_.BeginArray(out);
        SkipBlanks();
        // The empty array is settled before the loop, because each round of the loop demands a
        // value. An unclosed "[" goes on into the loop, where Value reports the end of the text.
        if (!AtEnd() && text_[at_] == ']') {
            ++at_;
            sink_.EndArray(array);
            return true;
        }
        for (bool more = true; more;) {
            SkipBlanks();
            // `depth` already counts this array, as Value added one when it called here. Element
            // runs before Value, so the slot exists by the time the value is read.
            if (!Value(sink_.Element(array), depth)) return false;
            if (!Separator(']', &more)) return false;
        }
        sink_.EndArray(array);
        return true;
    }

    bool Object(Place out, int depth) {
        ++at_;
        const Place object = sink_.BeginObject(out);
        SkipBlanks();
        if (!AtEnd() && text_[at_] == '}') {
            ++at_;
            sink_.EndObject(object);
            return true;
        }
        for (bool more = true; more;) {
            SkipBlanks();
            if (AtEnd()) return Fail("the text ends where a key should be");
            if (text_[at_] != '"') return Fail(ByteName(Byte()) + " where a key in double quotes should be");
            // Kept because reading the key moves `at_` past it, while a duplicate is to be
            // reported at its opening quote.
            const size_t keyAt = at_;
            const int keyLine = line_;
            const size_t keyLineStart = lineStart_;
            std::string key;
            if (!Text(&key)) return false;
            if (sink_.HasKey(object, key)) {
                line_ = keyLine;
                lineStart_ = keyLineStart;
                return FailAt(keyAt, "the key \"" + key + "\" a second time in one object");
            }
            SkipBlanks();
            if (AtEnd() || text_[at_] != ':')
                return AtEnd() ? Fail("the text ends where ':' should be") : Fail(ByteName(Byte()) + " where ':' should be");
            ++at_;
            SkipBlanks();
            if (!Value(sink_.Member(object, key), depth)) return false;
            if (!Separator('}', &more)) return false;
        }
        sink_.EndObject(object);
        return true;
    }

    // Four hex digits after "\u" at `at_`, as one UTF-16 unit.
    bool Unit(unsigned int* unit) {
        *unit = 0;
        // Each digit shifts the earlier ones by four bits: 00e9 runs through 0, 0, 14 and 14 * 16
        // + 9 = 233. Running out of text counts as a bad digit.
        for (int i = 0; i < 4; ++i) {
            const int digit = AtEnd() ? -1 : HexValue(text_[at_]);
            if (digit < 0) return Fail("\\u takes four hex digits");
            *unit = *unit * 16 + static_cast<unsigned int>(digit);
            ++at_;
        }
        return true;
    }

    bool Escape(std::string* out) {
        const size_t escapeAt = at_;
        ++at_;  // the backslash
        if (AtEnd()) return Fail("the text ends inside an escape");
        const char c = text_[at_++];
        switch (c) {
            case '"': *out += '"'; return true;
            case '\\': *out += '\\'; return true;
            case '/': *out += '/'; return true;
            case 'b': *out += '\b'; return true;
            case 'f': *out += '\f'; return true;
            case 'n': *out += '\n'; return true;
            case 'r': *out += '\r'; return true;
            case 't': *out += '\t'; return true;
            case 'u': break;
            default: return FailAt(escapeAt, "an escape JSON does not have: " + ByteName(static_cast<unsigned char>(c)) + " after a backslash");
        }
        unsigned int unit = 0;
        if (!Unit(&unit)) return false;
        // A low surrogate has meaning only after a high one, whose branch below consumes it; one
        // met here has no partner.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return FailAt(escapeAt, "a lone low surrogate \\u" + Hex4(unit));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned int low = 0;
            if (text_.compare(at_, 2, "\\u") != 0) return FailAt(escapeAt, "a lone high surrogate \\u" + Hex4(unit));
            at_ += 2;
            if (!Unit(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return FailAt(escapeAt, "a lone high surrogate \\u" + Hex4(unit));
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(unit, out);
        return true;
    }

    // The length of the ASCII at `at_` that stands for itself in a string (no quote, backslash
    // or control character): copied at once, not byte by byte.
    size_t PlainRun() const {
        size_t end = at_;
        while (end < text_.size()) {
            const unsigned char byte = static_cast<unsigned char>(text_[end]);
            if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
            ++end;
        }
        return end - at_;
    }

    // Appends to `out` without clearing it, so callers pass an empty string. On success `at_` is
    // just past the closing quote; on a fault `out` may hold part of the text.
    bool Text(std::string* out) {
        ++at_;  // the opening quote
        for (;;) {
            if (AtEnd()) return Fail("the text ends inside a string (no closing '\"')");
            const unsigned char byte = Byte();
            if (byte == '"') {
                ++at_;
                return true;
            }
            if (byte == '\\') {
                if (!Escape(out)) return false;
            } else if (byte < 0x20) {
                return Fail("a raw control character U+" + Hex4(byte) + " inside a string (it must be escaped)");
            } else if (byte < 0x80) {
                // At least 1, since the branches above have ruled out the bytes that stop a run;
                // the loop therefore always moves on.
                const size_t run = PlainRun();
                out->append(text_, at_, run);
                at_ += run;
            } else {
                size_t length = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(text_.data()) + at_,
                                                         text_.size() - at_);
                if (length == 0 && !storedBytes_) return Fail(ByteName(byte) + ", which is not valid UTF-8");
                // With storedBytes_ an invalid byte is copied as it is, and reading resumes at the
                // very next byte, which may start a valid character. This leniency covers strings
                // only; outside them such a byte is still refused.
                if (length == 0) length = 1;
                out->append(text_, at_, length);
                at_ += length;
            }
        }
    }

    // Takes one or more digits; `fault` is the message when there is none.
    bool Digits(const char* fault) {
        if (AtEnd() || !IsDigit(text_[at_])) return Fail(fault);
        while (!AtEnd() && IsDigit(text_[at_])) ++at_;
        return true;
    }

    // Checks the number's grammar by hand first, then converts exactly the characters accepted.
    // from_chars alone would stop quietly at the first character it cannot use.
    bool Number(Place out) {
        const size_t start = at_;
        if (text_[at_] == '-') ++at_;
        if (!AtEnd() && text_[at_] == '0' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1]))
            return Fail("a number with a leading zero");
        // Value calls Number only on a minus sign or a digit, so this can fail only after a minus,
        // as the message says.
        if (!Digits("a digit should follow the minus sign")) return false;
        bool integer = true;
        if (!AtEnd() && text_[at_] == '.') {
            ++at_;
            integer = false;
            if (!Digits("a digit should follow the decimal point")) return false;
        }
        bool negativeExponent = false;
        if (!AtEnd() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            integer = false;
            // The sign is stepped over in the same expression that tests it, whether it is plus or
            // minus.
            if (!AtEnd() && (text_[at_] == '+' || text_[at_] == '-')) negativeExponent = text_[at_++] == '-';
            if (!Digits("a digit should follow the exponent")) return false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        Json::Value whole;
        if (integer && Integer(first, last, &whole)) {
            sink_.Scalar(out, std::move(whole));
            return true;
        }
        double real = 0;
        // from_chars ignores the locale, so the decimal point is a dot whatever the process has
        // set. It returns the same error code for a number too large and one too small.
        const std::from_chars_result read = std::from_chars(first, last, real);
        if (read.ec == std::errc::result_out_of_range) {
            // Too small to tell from zero is zero; too large for a double is no number of ours.
            const bool small = negativeExponent || first[*first == '-' ? 1 : 0] == '0';
            if (!small) return FailAt(start, "a number too large to hold");
            real = *first == '-' ? -0.0 : 0.0;
        }
        sink_.Scalar(out, Json::Value(real));
        return true;
    }

    // A whole number as the widest integer that holds it: signed where it fits, as the library's
    // own reader does. False when it fits neither (it is then read as a double).
    static bool Integer(const char* first, const char* last, Json::Value* out) {
        std::int64_t signedValue = 0;
        // 9223372036854775807 still fits here. One more goes to the unsigned try below, and
        // 18446744073709551616 fits neither and becomes a double, as does -9223372036854775809.
        if (std::from_chars(first, last, signedValue).ec == std::errc()) {
            *out = Json::Value(static_cast<Json::Int64>(signedValue));
            return true;
        }
        std::uint64_t unsignedValue = 0;
        if (*first != '-' && std::from_chars(first, last, unsignedValue).ec == std::errc()) {
            *out = Json::Value(static_cast<Json::UInt64>(unsignedValue));
            return true;
        }
        return false;
    }

    const std::string& text_;
    const bool storedBytes_;
    Sink& sink_;
    // The next byte to read; it never moves backwards. `line_` and `lineStart_` describe the line
    // it is on.
    size_t at_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
    size_t faultAt_ = 0;
    int faultLine_ = 1;
    size_t faultLineStart_ = 0;
    std::string what_;
};

}  // namespace

// Builds into a local value and swaps it in only on success, so after a fault `*out` is unchanged.
// `error` may be null and is written only on failure.
bool ReadStrictJson(const std::string& text, Json::Value* out, std::string* error, bool storedBytes) {
    DocumentSink sink;
    StrictReader<DocumentSink> reader(text, storedBytes, sink);
    Json::Value value;
    if (!reader.Document(&value)) {
        if (error) *error = reader.Fault();
        return false;
    }
    out->swap(value);
    return true;
}

// Events are sent as the text is read, so on failure those before the fault have already been
// delivered, perhaps with arrays or objects never ended. A caller that needs all or nothing must
// hold its results back until this returns true.
bool ReadStrictJsonEvents(const std::string& text, JsonEvents* events, std::string* error, bool storedBytes) {
    EventSink sink(*events);
    StrictReader<EventSink> reader(text, storedBytes, sink);
    if (reader.Document({})) return true;
    if (error) *error = reader.Fault();
    return false;
}

// The length of the valid UTF-8 sequence at `s`, or 0 if there is none. `left` must be at least 1,
// since the first byte is read unchecked. E2 82 AC gives 3; ED A0 80, an encoded surrogate, gives
// 0.
size_t Utf8SequenceLength(const unsigned char* s, size_t left) {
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
        // A continuation byte with no lead (0x80 to 0xBF), or a lead that valid UTF-8 never uses:
        // 0xC0, 0xC1 and 0xF5 upwards.
        return 0;
    }
    // The length test comes first so that a sequence cut off by the end of the text is refused
    // before s[1] is read.
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return length;
}

}  // namespace qiro::common
