// QLIBCStrSep and its string lists.
#include "appliance/boundary/error_record.h"
#include "platform/qlibc.h"
#include "tests/appliance/appliance_test_support.h"

#include <string>
#include <vector>

namespace {

// Splits texts with QLIBCStrSep and copies the resulting list into a vector to compare it. A list
// is allocated first, passed by address so that the call can change the caller's pointer, reused
// for further splits and freed at the end. A successful split replaces the contents and returns
// the number of pieces; a refused or faulted one returns a negative number and leaves the contents
// alone.
std::vector<std::string> Items(const QLIBC_SZLIST* list) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < list->count; ++i) items.emplace_back(list->items[i]);
    return items;
}

TEST(StrSep, TakesNoEmptyPieceAndKeepsPiecesAsTheyStand) {
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> pieces;
    };
    // Every character of the separators counts by itself, so "a;b,c" at ",;" gives three pieces.
    // Spaces are not trimmed, bytes beyond ASCII pass through, and without separators the text is
    // one piece.
    const Case cases[] = {
        {"7,8", ",", {"7", "8"}},
        {"7,,8", ",", {"7", "8"}},
        {",7,8,", ",", {"7", "8"}},
        {"", ",", {}},
        {",", ",", {}},
        {",,,", ",", {}},
        {"100", ",", {"100"}},
        {" 7 , 8", ",", {" 7 ", " 8"}},
        {"a;b,c", ",;", {"a", "b", "c"}},
        {"a,b", "", {"a,b"}},
        {"x\xc3\xa9,y", ",", {"x\xc3\xa9", "y"}},
    };
    QLIBC_SZLIST* list = QLIBCSzListAlloc(256);
    ASSERT_NE(list, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at \"" + c.separators + "\"");
        // The same list each time: the call clears it first.
        EXPECT_EQ(QLIBCStrSep(c.text, c.separators, &list), static_cast<int>(c.pieces.size()));
        EXPECT_EQ(Items(list), c.pieces);
    }
    QLIBCSzListFree(list);
}

TEST(StrSep, AListGrowsBeyondItsFirstSize) {
    QLIBC_SZLIST* list = QLIBCSzListAlloc(1);
    ASSERT_NE(list, nullptr);
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        // The text ends in a comma, which must not add a 1001st piece.
        text += std::to_string(i) + ",";
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(QLIBCStrSep(text.c_str(), ",", &list), 1000);
    EXPECT_EQ(Items(list), expected);
    QLIBCSzListFree(list);
    // Freeing null is allowed and does nothing.
    QLIBCSzListFree(nullptr);
}

TEST(StrSep, RefusesMissingArguments) {
    QLIBC_SZLIST* list = QLIBCSzListAlloc(4);
    ASSERT_NE(list, nullptr);
    // Two pieces are stored first, so that the check below can show that the refusals did not
    // clear them.
    ASSERT_EQ(QLIBCStrSep("1,2", ",", &list), 2);
    EXPECT_LT(QLIBCStrSep(nullptr, ",", &list), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrBadArgument);
    EXPECT_LT(QLIBCStrSep("1", nullptr, &list), 0);
    EXPECT_LT(QLIBCStrSep("1", ",", nullptr), 0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(QLIBCSzListAlloc(-1), nullptr);
    QLIBCSzListFree(list);
}

TEST(StrSep, AFaultedSplitFillsNothing) {
    qiro::test::TempAppliance appliance;
    // The rules match on arguments too: only the split of "5,6" and the allocation of size 0 are
    // faulted, while the other calls do their normal work.
    qiro::test::JournaledRequest boundary(appliance, R"([
        {"call": "QLIBCStrSep", "args": ["5,6"], "result": -1, "error": {"code": 8}},
        {"call": "QLIBCSzListAlloc", "args": [0], "result": null}
    ])");
    QLIBC_SZLIST* list = QLIBCSzListAlloc(4);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(QLIBCStrSep("1", ",", &list), 1);
    EXPECT_EQ(QLIBCStrSep("5,6", ",", &list), -1);
    EXPECT_EQ(QLIBCErrGet(), 8u);
    // The piece from the earlier split is still there, so the faulted call did not even clear the
    // list.
    EXPECT_EQ(Items(list), std::vector<std::string>{"1"});
    EXPECT_EQ(QLIBCSzListAlloc(0), nullptr);
    QLIBCSzListFree(list);
}

}  // namespace
