// The one JSON reader and writer: a text that is no document is a failed parse, never an
// exception, and every text written out is valid UTF-8.
#include "common/json_text.h"
#include "tests/settings_requests/rebuilt_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Depth opening brackets followed by as many closing ones, so Nested(2) is "[[]]", a document
// exactly two levels deep. The tests count on that exactness: 1000 levels must parse and 1001 must
// not, and the bracket one too deep stands in column 1001 of a single line.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, ParsingFailsWithoutThrowingOnAnyTextThatIsNoDocument) {
    struct Case {
        const char* label;
        std::string text;
        bool parses;
    };
    // Accepted and refused rows stand side by side to pin the border between them, as with 1000
    // and 1001 levels. In the last two rows ",}", "01" and ",]" occur inside strings, so a check
    // that looked for them in the raw text would refuse good documents. In the very last one the
    // escaped quote does not end the string, which leaves the ",]" after it as text.
    const Case cases[] = {
        {"an object", R"({"a": [1, "x"]})", true},
        {"nested as deep as the reader goes", Nested(1000), true},
        {"nested one deeper", Nested(1001), false},
        {"nested far deeper", std::string(100000, '['), false},
        {"a key named twice", R"({"a": 1, "a": 2})", false},
        {"two documents", "[] []", false},
        {"cut short", R"({"a": tr)", false},
        {"empty", "", false},
        {"a comment before the document", "/* one */ [1]", false},
        {"a comment after it", "[1] // one", false},
        {"a lone number", "25", true},
        {"a trailing comma in an object", R"({"a": 1,})", false},
        {"a trailing comma in an array", "[1, 2 ,\n]", false},
        {"a comma with nothing before it", "[,1]", false},
        {"a leading zero", "01", false},
        {"a leading zero after a minus", "[-01]", false},
        {"a leading zero in a member", R"({"a": 007})", false},
        {"zero itself, negative zero and a real below one", "[0, -0, 0.5, -0.25, 0e3]", true},
        {"commas and zeros inside a text", R"({"a": ",}01", "b,": "[1,]"})", true},
        {"an escaped quote before a comma", R"(["x\",]", 1])", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Seven is a marker: a parse that cleared or half filled the value before failing would no
        // longer compare equal to it below.
        Json::Value value(7);
        std::string error;
        // Starts as false so that the checks below have a defined result to work on even if the
        // call throws before it assigns.
        bool parsed = false;
        EXPECT_NO_THROW(parsed = qiro::common::ParseJsonText(c.text, &value, &error));
        // The reader's own message is streamed, so a document refused by mistake says why.
        EXPECT_EQ(parsed, c.parses) << error;
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(value, Json::Value(7)) << "a failed parse leaves the value alone";
        }
    }
}

// What strict JSON refuses and a lenient reader lets through, each refused with where it is.
TEST(JsonText, RefusesWhatStrictJsonRefusesNamingLineAndColumn) {
    struct Case {
        const char* label;
        std::string text;
        std::string error;
    };
    // Columns start at 1 and count characters, not bytes. In the row with byte 0xFF the bracket is
    // column 1, the quote 2, the two-byte character 3 and the bad byte 4. A trailing comma is
    // reported at the closing bracket, here column 11, not at the comma in column 9. A high
    // surrogate without its partner is reported where its own escape begins, not where the low one
    // was expected.
    const Case cases[] = {
        {"a plus sign", "[+5]", "line 1, column 2: a plus sign before a number"},
        {"a raw tab in a text", "{\"a\":\n  \"x\ty\"}",
         "line 2, column 5: a raw control character U+0009 inside a string (it must be escaped)"},
        {"a raw line feed in a text", "[\"x\ny\"]",
         "line 1, column 4: a raw control character U+000A inside a string (it must be escaped)"},
        {"a lone low surrogate", R"(["\udc00"])", R"(line 1, column 3: a lone low surrogate \uDC00)"},
        {"a lone high surrogate", R"(["ab\ud83d"])", R"(line 1, column 5: a lone high surrogate \uD83D)"},
        {"a high surrogate before no low one", R"(["\ud83d\u0041"])", R"(line 1, column 3: a lone high surrogate \uD83D)"},
        {"an invalid UTF-8 byte", "[\"\xC3\xA9\xFF\"]", "line 1, column 4: byte 0xFF, which is not valid UTF-8"},
        {"a surrogate written in UTF-8", "[\"\xED\xA0\x80\"]", "line 1, column 3: byte 0xED, which is not valid UTF-8"},
        {"an overlong form", "[\"\xC0\xAF\"]", "line 1, column 3: byte 0xC0, which is not valid UTF-8"},
        {"a byte order mark", "\xEF\xBB\xBF{}", "line 1, column 1: a byte order mark before the document"},
        {"a leading zero", "[1,\n 01]", "line 2, column 2: a number with a leading zero"},
        {"a key named twice", "{\"a\": 1,\n\"a\": 2}", "line 2, column 1: the key \"a\" a second time in one object"},
        {"a trailing comma", "{\"a\": 1 , }", "line 1, column 11: a comma before a closing bracket"},
        {"a bare decimal point", "[1.]", "line 1, column 4: a digit should follow the decimal point"},
        {"an exponent without digits", "[1e+]", "line 1, column 5: a digit should follow the exponent"},
        {"a single-quoted text", "['x']", "line 1, column 2: ''' where a value should begin"},
        {"an unknown escape", R"(["\x41"])", "line 1, column 3: an escape JSON does not have: 'x' after a backslash"},
        {"columns count characters", "[\"\xC3\xA9\xC3\xA9\", tru]", "line 1, column 8: not a value: expected true"},
        {"text after the document", "{} x", "line 1, column 4: 'x' after the end of the document"},
        {"a number too large", "[1e400]", "line 1, column 2: a number too large to hold"},
        {"nested too deep", Nested(1001), "line 1, column 1001: nested deeper than 1000 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Json::Value value;
        std::string error;
        EXPECT_FALSE(qiro::common::ParseJsonText(c.text, &value, &error));
        // Compared whole, so rewording a message or shifting a position by one column has to be
        // matched in the table above.
        EXPECT_EQ(error, c.error);
    }
}

TEST(JsonText, ReadsEscapesAndNumbersAsTheyAreMeant) {
    Json::Value value;
    // The two raw literals are joined by the compiler into one array of eight elements. The error
    // argument is left out here, since it is optional.
    ASSERT_TRUE(qiro::common::ParseJsonText(
        R"(["\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t\u0000", 9223372036854775807, 18446744073709551615,)"
        R"( 18446744073709551616, -9223372036854775808, 2.5e-1, 1e-400, -0])",
        &value));
    EXPECT_EQ(value[0].asString(), std::string("\xC3\xA9\xF0\x9F\x98\x80/\"\\\b\f\n\r\t") + '\0');
    // The type follows the size: up to 9223372036854775807 a signed integer, from there up to
    // 18446744073709551615 an unsigned one, and one more than that a real.
    EXPECT_EQ(value[1].type(), Json::intValue);
    EXPECT_EQ(value[1].asInt64(), INT64_MAX);
    EXPECT_EQ(value[2].type(), Json::uintValue);
    EXPECT_EQ(value[2].asUInt64(), UINT64_MAX);
    EXPECT_EQ(value[3].type(), Json::realValue) << "beyond every integer: a real";
    EXPECT_EQ(value[4].asInt64(), INT64_MIN);
    EXPECT_DOUBLE_EQ(value[5].asDouble(), 0.25);
    EXPECT_EQ(value[6].asDouble(), 0.0) << "too small to tell from zero";
    // Without a fraction or an exponent, -0 stays an integer, and an integer has no negative zero.
    EXPECT_EQ(value[7].type(), Json::intValue);
}

TEST(JsonText, AStoredTextKeepsItsBytesOutsideUtf8AndIsStrictOtherwise) {
    Json::Value written(Json::objectValue);
    // The key and the value hold bytes that are not UTF-8, among them a surrogate spelt in three
    // bytes. The tab has to be written as an escape, because the stored reader refuses a raw one
    // as well.
    written["k\xFF"] = "a\xFF\xED\xA0\x80\tz";
    const std::string text = qiro::common::JsonText(written, qiro::common::JsonLayout::kLine, qiro::common::JsonBytes::kAsStored);
    Json::Value read;
    EXPECT_FALSE(qiro::common::ParseJsonText(text, &read)) << "not UTF-8: refused where no store wrote it";
    ASSERT_TRUE(qiro::common::ParseStoredJsonText(text, &read));
    EXPECT_EQ(read, written);
    // Being lenient about stored bytes goes no further than that: a plus sign, a raw tab, a lone
    // surrogate, a repeated key and a byte order mark fail in this reader too.
    for (const char* loose : {"[+1]", "[\"\t\"]", R"(["\udc00"])", "{\"a\":1,\"a\":2}", "\xEF\xBB\xBF[]"})
        EXPECT_FALSE(qiro::common::ParseStoredJsonText(loose, &read)) << loose;
}

// Numbered keys k0 to k(count-1), then one more member named by the caller. ManyKeys(2, "k0")
// gives {"k0": 0,"k1": 1,"k0": 0}, a repeated key, while a name outside the numbered ones gives a
// good document. The closing member also lets the loop put a comma after every key it writes.
std::string ManyKeys(int count, const char* last) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    return text + "\"" + last + "\": 0}";
}

// A read without a document accepts exactly what the document's read accepts, and its events
// give that document back.
TEST(JsonText, EventsTellTheSameDocumentAndRefuseTheSameTexts) {
    // With forty numbered keys, the repeats of k39 and k0 ask for the newest and the oldest key
    // seen, so a check that forgets early keys or misses late ones fails.
    const std::string texts[] = {
        R"({"users": [{"name": "a\u00e9", "uid": 1025, "gid": 1.5}], "x": {"y": [true, null, -0, []]}})",
        R"({"a": {"a": 1}, "b": {"a": 2}})",  // one key in two objects is no key twice
        R"([1, "two", {"three": [3]}, {}])",
        "\"a text\\twith escapes \\\" and \xC3\xA9\"",
        "a\xFF",
        ManyKeys(40, "k39"),  // a key twice in an object past the short list of keys
        ManyKeys(40, "k0"),
        ManyKeys(40, "other"),
        R"({"a": {"b": 1}, "a": 2})",
        R"({"a": [1,]})",
        "[\"\xFF\"]",  // kept as stored
        Nested(1001),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Json::Value document;
        // No expected result is listed for the texts: the document reader's answer is the measure,
        // and the event reader has to agree with it on each of them.
        const bool parsed = qiro::common::ParseStoredJsonText(text, &document);
        qiro::fixture::RebuiltJson events;
        std::string error;
        EXPECT_EQ(qiro::common::ReadStoredJsonEvents(text, &events, &error), parsed);
        // Only an accepted text has a document to compare; for a refused one the event reader must
        // have given a reason.
        if (parsed) EXPECT_EQ(events.document, document);
        else EXPECT_FALSE(error.empty());
    }
}

TEST(JsonText, EachByteOutsideValidUtf8BecomesOneReplacementCharacter) {
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    // The count goes by bytes, not by broken sequences: the three bytes of a surrogate become
    // three replacements. A sequence cut short by ASCII does not swallow what follows, so E2 82
    // 'z' gives two replacements and then the 'z'.
    const Case cases[] = {
        {"ASCII", "plain", "plain"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a lone continuation byte", "a\x80z", "a" + r + "z"},
        {"a byte that starts nothing", "\xFF\xFE", r + r},
        {"an overlong slash", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"cut short at the end", "x\xE2\x82", "x" + r + r},
        {"cut short by ASCII", "\xE2\x82z", r + r + "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(qiro::common::ValidUtf8(c.in), c.out);
        // Written out, the text is the replaced one; a store keeps the bytes it was given.
        EXPECT_EQ(qiro::common::JsonText(Json::Value(c.in)), "\"" + c.out + "\"");
        // The expected text is just the input between quotes, so a case added above must hold no
        // quote, backslash or control character, which would be written as an escape.
        EXPECT_EQ(qiro::common::JsonText(Json::Value(c.in), qiro::common::JsonLayout::kLine, qiro::common::JsonBytes::kAsStored),
                  "\"" + c.in + "\"");
    }
    Json::Value keyed(Json::objectValue);
    keyed["k\xFF"] = "v";
    EXPECT_EQ(qiro::common::JsonText(keyed), "{\"k" + r + "\":\"v\"}") << "keys too";
}

}  // namespace
