// The sharing-link store's rows, kept while its file is unchanged: every write, by this
// process or another, is read back at the next call.
#include "appliance/boundary/boundary.h"
#include "platform/sharing_link_utils.h"
#include "tests/appliance/appliance_test_support.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace qiro::test {
namespace {

using QIRO::SharingLinkUtils;
using Flags = std::map<unsigned int, bool>;
using Limits = std::map<unsigned int, int>;

// Writes sharing flags and limits through SharingLinkUtils, in this process or in a spawned child,
// and checks what the following reads return. Both tests lay out an appliance from this state,
// wait until rows read from it may be kept, read them once and then write. The first begins no
// request, so a child's write must show at the very next read. The second begins one, where a
// child's write stays hidden until this process writes too or another request begins.
const char* const kState = R"({
  "sharing_privileges": {"0": {"7": true}, "1": {"9": false}},
  "sharing_limits": {"7": 5}
})";

// Longer than a file must stand unchanged before what was read from it is kept.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

struct Stored {
    Flags users;
    Flags fileRequestUsers;
    Limits limits;
};

// EXPECT is used because a function that returns a value cannot hold gtest's ASSERT macros. A
// failed getter is reported and the others still run.
Stored Read() {
    Stored stored;
    EXPECT_TRUE(SharingLinkUtils::GetSharingPriv(QIRO::PROFILE_SHARING_USER, stored.users));
    EXPECT_TRUE(SharingLinkUtils::GetSharingPriv(QIRO::PROFILE_FILE_REQUEST_USER, stored.fileRequestUsers));
    EXPECT_TRUE(SharingLinkUtils::GetSharingLimit(stored.limits));
    return stored;
}

// A child's memory is lost to the parent, so the write's success comes back as exit status 0 and
// its data only through the store.
bool InChild(const std::function<bool()>& write) {
    return ExitStatus(Spawn([&] { return write() ? 0 : 1; })) == 0;
}

TEST(SharingRowsKept, AWriteByThisOrAnotherProcessIsReadAtTheNextCall) {
    struct Case {
        const char* name;
        std::function<bool()> write;
        Stored expected;
    };
    // From the start state, 7 turns from true to false and 8 is added, while 9 of the file request
    // users keeps its false.
    const std::function<bool()> setFlag = [] {
        return SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"7", "false"}, {"8", "true"}});
    };
    // The list replaces all limits: {7: 5} becomes {12: 3}, with no entry left for 7.
    const std::function<bool()> setLimits = [] {
        Json::Value list(Json::arrayValue);
        list.append(ParseJson(R"({"uid": 12, "limit": 3})"));
        return SharingLinkUtils::SetSharingLimit(list);
    };
    const Case cases[] = {
        {"flags set here", setFlag, {{{7, false}, {8, true}}, {{9, false}}, {{7, 5}}}},
        {"flags set by another process", [&] { return InChild(setFlag); },
         {{{7, false}, {8, true}}, {{9, false}}, {{7, 5}}}},
        {"limits set by another process", [&] { return InChild(setLimits); },
         {{{7, true}}, {{9, false}}, {{12, 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppliance appliance(ParseJson(kState));
        // Without this wait the first read might not be kept, and the case would pass without
        // testing kept rows.
        LetSettle();
        const Stored before = Read();
        EXPECT_EQ(before.users, (Flags{{7, true}}));
        EXPECT_EQ(Read().limits, (Limits{{7, 5}}));  // from the kept rows
        ASSERT_TRUE(c.write());
        // No wait comes before this read: the write must be noticed at once.
        const Stored after = Read();
        EXPECT_EQ(after.users, c.expected.users);
        EXPECT_EQ(after.fileRequestUsers, c.expected.fileRequestUsers);
        EXPECT_EQ(after.limits, c.expected.limits);
        LetSettle();
        const Stored settled = Read();  // kept again, from the new version
        EXPECT_EQ(settled.users, c.expected.users);
        EXPECT_EQ(settled.limits, c.expected.limits);
    }
}

// Within a request the file is checked once: another process's write is seen by the next
// request, this one's own at its next call.
TEST(SharingRowsKept, ARequestChecksTheFileOnceAndReadsItsOwnWritesBack) {
    TempAppliance appliance(ParseJson(kState));
    LetSettle();
    const auto limitsElsewhere = [](int uid, int limit) {
        return InChild([&] {
            Json::Value list(Json::arrayValue);
            list.append(ParseJson("{\"uid\": " + std::to_string(uid) + ", \"limit\": " + std::to_string(limit) + "}"));
            return SharingLinkUtils::SetSharingLimit(list);
        });
    };
    std::string error;
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(Read().limits, (Limits{{7, 5}}));
    ASSERT_TRUE(limitsElsewhere(12, 3));
    EXPECT_EQ(Read().limits, (Limits{{7, 5}})) << "one request sees one version of the store";
    // This write changes only flags, yet it makes the limits be read anew as well, so the child's
    // {12: 3} appears in the same request.
    ASSERT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"7", "false"}}));
    const Stored afterOwnWrite = Read();
    EXPECT_EQ(afterOwnWrite.users, (Flags{{7, false}}));
    EXPECT_EQ(afterOwnWrite.limits, (Limits{{12, 3}})) << "read anew after the write";

    LetSettle();
    ASSERT_TRUE(limitsElsewhere(13, 4));
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(Read().limits, (Limits{{13, 4}})) << "the next request";
    qiro::standin::EndRequest();
    // With no request open, the child's write shows without another BeginRequest.
    ASSERT_TRUE(limitsElsewhere(14, 5));
    EXPECT_EQ(Read().limits, (Limits{{14, 5}})) << "between requests";
}

}  // namespace
}  // namespace qiro::test
