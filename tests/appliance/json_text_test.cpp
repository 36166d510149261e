// The one JSON reader and writer: a text that is no document is a failed parse, never an
// exception, and every text written out is valid UTF-8.
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, ParsingFailsWithoutThrowingOnAnyTextThatIsNoDocument) {
    struct Case {
        const char* label;
        std::string text;
        bool parses;
    };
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
        Json::Value value(7);
        std::string error;
        bool parsed = false;
        EXPECT_NO_THROW(parsed = common::ParseJsonText(c.text, &value, &error));
        EXPECT_EQ(parsed, c.parses) << error;
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(value, Json::Value(7)) << "a failed parse leaves the value alone";
        }
    }
}

TEST(JsonText, EachByteOutsideValidUtf8BecomesOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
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
        EXPECT_EQ(common::ValidUtf8(c.in), c.out);
        // Written out, the text is the replaced one; a store keeps the bytes it was given.
        EXPECT_EQ(common::JsonText(Json::Value(c.in)), "\"" + c.out + "\"");
        EXPECT_EQ(common::JsonText(Json::Value(c.in), common::JsonLayout::kLine, common::JsonBytes::kAsStored),
                  "\"" + c.in + "\"");
    }
    Json::Value keyed(Json::objectValue);
    keyed["k\xFF"] = "v";
    EXPECT_EQ(common::JsonText(keyed), "{\"k" + r + "\":\"v\"}") << "keys too";
}

}  // namespace
