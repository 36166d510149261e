// The user and group database, the identity switch, the file-creation mask and the services.
#include "appliance/boundary/error_record.h"
#include "appliance/state/sections.h"
#include "appliance/users/user_index.h"
#include "appliance/wfm/wfm_identity.h"
#include "platform/qlib_service.h"
#include "platform/qlib_user.h"
#include "platform/qlibc.h"
#include "platform/wfm_lib.h"
#include "tests/appliance/appliance_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qiro::test::ParseJson;
using qiro::test::TempAppliance;

// The fixture holds the awkward cases: "high" has the largest uid and no gid, "ghost" is a group
// member without a user record, and two groups differ only in the case of their first letter.
const char* kUsers = R"({
    "users": [{"name": "admin", "uid": 1024, "gid": 100}, {"name": "alice", "uid": 1025, "gid": 100},
              {"name": "root", "uid": 0, "gid": 0}, {"name": "high", "uid": 4294967295}],
    "groups": [{"name": "administrators", "gid": 101, "members": ["admin", "root", "ghost"]},
               {"name": "Administrators", "gid": 102, "members": ["alice"]},
               {"name": "everyone", "gid": 100, "members": ["admin", "alice"]}]
})";

TEST(Users, LookupByUidGivesANewRecordOrLeavesThePointer) {
    TempAppliance appliance(ParseJson(kUsers));
    struct Case {
        unsigned int uid;
        const char* name;
        unsigned int gid;
    };
    for (const Case& c : {Case{1024, "admin", 100}, Case{0, "root", 0}, Case{4294967295u, "high", 100}}) {
        SCOPED_TRACE(c.name);
        QIRO_USER* user = nullptr;
        ASSERT_GE(QIROUserGetByUID(c.uid, &user), 0);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->uid, c.uid);
        EXPECT_EQ(user->gid, c.gid);
        EXPECT_STREQ(user->name, c.name);
        QIROUserFree(user);
    }
    QIRO_USER sentinel{};
    QIRO_USER* user = &sentinel;
    EXPECT_LT(QIROUserGetByUID(1026, &user), 0);
    EXPECT_EQ(user, &sentinel);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrNotFound);
    EXPECT_LT(QIROUserGetByUID(1024, nullptr), 0);
    QIROUserFree(nullptr);
}

TEST(Users, RealNameIsCutToTheBuffer) {
    TempAppliance appliance(ParseJson(kUsers));
    struct Case {
        unsigned int uid;
        int size;
        int result;  // negative: any failure
        const char* buffer;
    };
    // The size includes the closing zero byte: "alice" fits in 6, a size of 3 leaves room for
    // "al", and 1 gives an empty text. A cut name still answers 0, so the caller cannot tell it
    // from a whole one. Size 0 and an unknown uid fail and leave the buffer as it was.
    const Case cases[] = {
        {1025, 64, 0, "alice"}, {1025, 6, 0, "alice"}, {1025, 3, 0, "al"}, {1025, 1, 0, ""},
        {1025, 0, -1, "keep"},  {7, 64, -1, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid) + "/" + std::to_string(c.size));
        char buffer[64] = "keep";
        const int result = QLIBUserRealNameGet(c.uid, buffer, c.size);
        if (c.result < 0) {
            EXPECT_LT(result, 0);
        } else {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_STREQ(buffer, c.buffer);
    }
}

TEST(Users, TheIndexFollowsAChangedDatabase) {
    TempAppliance appliance(ParseJson(kUsers));
    char name[32];
    ASSERT_EQ(QLIBUserRealNameGet(1025, name, sizeof name), 0);
    ASSERT_TRUE(qiro::standin::LayOutSection(appliance.Root(), "users", ParseJson(R"([{"name": "carol", "uid": 1025}])")).ok);
    ASSERT_EQ(QLIBUserRealNameGet(1025, name, sizeof name), 0);
    EXPECT_STREQ(name, "carol");
    EXPECT_LT(QLIBUserRealNameGet(1024, name, sizeof name), 0);
    // Another appliance is another database.
    TempAppliance other(ParseJson(R"({"users": [{"name": "dave", "uid": 1024}]})"));
    ASSERT_EQ(QLIBUserRealNameGet(1024, name, sizeof name), 0);
    EXPECT_STREQ(name, "dave");
}

TEST(Groups, AdministratorsAreTheMembersOfExactlyThatGroup) {
    TempAppliance appliance(ParseJson(kUsers));
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("admin", 0), 1);
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("root", 0), 1);
    // Group names are compared with their case, and so are user names in the next check. Not being
    // a member answers 0; only a missing name is a failure.
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("alice", 0), 0);  // only in "Administrators"
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("Admin", 0), 0);
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("nobody", 0), 0);
    EXPECT_LT(QLIBGroupIsAdminGroupMem(nullptr, 0), 0);
    TempAppliance noGroups;
    // Without an administrators group the answer is a plain 0, not an error.
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("admin", 0), 0);
}

// What the settings view asks: a user's groups in the database's order, each once, a group by
// its exact name, and every name; all following a changed database.
TEST(Groups, AUsersGroupsAndAGroupByNameFollowTheDatabase) {
    TempAppliance appliance(ParseJson(kUsers));
    auto groupsOf = [](const char* user) {
        std::vector<qiro::standin::GroupOfUser> groups;
        EXPECT_EQ(qiro::standin::GroupsOfUser(0, user, &groups), 1);
        std::string text;
        for (const qiro::standin::GroupOfUser& group : groups) text += group.name + ":" + std::to_string(group.gid) + " ";
        return text;
    };
    EXPECT_EQ(groupsOf("admin"), "administrators:101 everyone:100 ");
    EXPECT_EQ(groupsOf("alice"), "Administrators:102 everyone:100 ");
    EXPECT_EQ(groupsOf("ghost"), "administrators:101 ");  // a member the users do not list
    EXPECT_EQ(groupsOf("nobody"), "");
    unsigned int gid = 0;
    EXPECT_EQ(qiro::standin::FindGroupByName(0, "Administrators", &gid), 1);
    EXPECT_EQ(gid, 102u);
    EXPECT_EQ(qiro::standin::FindGroupByName(0, "ADMINISTRATORS", &gid), 0);
    std::vector<std::string> users, groups;
    ASSERT_EQ(qiro::standin::AccountNames(0, &users, &groups), 1);
    EXPECT_EQ(users, (std::vector<std::string>{"admin", "alice", "root", "high"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"administrators", "Administrators", "everyone"}));

    ASSERT_TRUE(qiro::standin::LayOutSection(appliance.Root(), "groups",
                                       ParseJson(R"([{"name": "staff", "gid": 7, "members": ["alice", "alice"]}])")).ok);
    EXPECT_EQ(groupsOf("alice"), "staff:7 ");
    EXPECT_EQ(groupsOf("admin"), "");
}

// The index reads the file's text as it stands, whatever its keys' order: an entry it cannot
// use is skipped, a group named twice is one, and a text that is no object is refused.
TEST(Groups, TheIndexTakesWhatItCanUseOfAnyShapeAndRefusesNoObject) {
    TempAppliance appliance;
    const std::string path = appliance.PathOf(qiro::standin::kUsersPath);
    qiro::test::WriteFile(path, R"({"groups": [
        {"members": ["bob", 7, ["dave"], "bob", {"x": "dave"}], "gid": 20, "name": "staff", "note": {"name": "x"}},
        {"name": "crew", "gid": 23, "members": ["bob"]},
        {"name": "staff", "gid": 21, "members": ["carol", "bob"]},
        {"gid": 22, "members": ["bob"]}, "staff", {"name": ["x"], "members": ["bob"]},
        {"name": "team", "members": "bob"}],
      "other": {"users": [{"name": "ghost", "uid": 9}]},
      "users": [{"uid": 1030, "name": "bob"}, {"name": "real", "uid": 1031.0}, {"name": "minus", "uid": -1},
                {"name": "text", "uid": "1032"}, {"name": {"x": 1}, "uid": 1033}]})");
    std::vector<qiro::standin::GroupOfUser> groups;
    ASSERT_EQ(qiro::standin::GroupsOfUser(0, "bob", &groups), 1);
    ASSERT_EQ(groups.size(), 2u) << "each group once";
    EXPECT_EQ(groups[0].name, "staff");
    EXPECT_EQ(groups[0].gid, 20u) << "the first entry's gid";
    EXPECT_EQ(groups[1].name, "crew");
    ASSERT_EQ(qiro::standin::GroupsOfUser(0, "carol", &groups), 1);
    EXPECT_EQ(groups.size(), 1u) << "the second entry of staff adds its members";
    EXPECT_EQ(qiro::standin::IsGroupMember(0, "staff", "carol"), 1);
    ASSERT_EQ(qiro::standin::GroupsOfUser(0, "dave", &groups), 1);
    EXPECT_TRUE(groups.empty()) << "a name in a nested value is no member";
    EXPECT_EQ(qiro::standin::IsGroupMember(0, "team", "bob"), 0);
    EXPECT_EQ(qiro::standin::IsGroupMember(0, "staff", "7"), 0);
    std::vector<std::string> users, names;
    ASSERT_EQ(qiro::standin::AccountNames(0, &users, &names), 1);
    EXPECT_EQ(users, (std::vector<std::string>{"bob", "real"}));
    EXPECT_EQ(names, (std::vector<std::string>{"staff", "crew", "team"}));
    unsigned int uid = 0;
    EXPECT_EQ(qiro::standin::FindUserByName(0, "real", &uid), 1);
    EXPECT_EQ(uid, 1031u);

    for (const char* spoiled : {R"({"users": [], "users": []})", R"([{"users": []}])", R"({"users": [})", "\"users\""}) {
        SCOPED_TRACE(spoiled);
        qiro::test::WriteFile(path, spoiled);
        EXPECT_LT(qiro::standin::GroupsOfUser(0, "bob", &groups), 0);
        EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrCorrupt);
    }
}

TEST(WfmLib, TheIdentitySwitchKnowsOnlyTheAppliancesUsers) {
    TempAppliance appliance(ParseJson(kUsers));
    const uid_t osUid = getuid();
    const gid_t osGid = getgid();
    EXPECT_EQ(WfmLibUGIDSet(0, "alice"), 0);
    EXPECT_EQ(qiro::standin::CurrentApplianceUser(), "alice");
    errno = 0;
    EXPECT_LT(WfmLibUGIDSet(0, "mallory"), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(WfmLibGetErr(), static_cast<int>(qiro::standin::kErrNoSuchUser));
    EXPECT_EQ(qiro::standin::CurrentApplianceUser(), "alice");
    EXPECT_LT(WfmLibUGIDSet(0, nullptr), 0);
    EXPECT_EQ(getuid(), osUid);
    EXPECT_EQ(getgid(), osGid);
}

TEST(WfmLib, UmaskIsZeroUntilRestored) {
    // Sets a known mask to start from. The mask belongs to the whole process, so the last line of
    // the test puts the original back for the tests that follow.
    const mode_t original = umask(022);
    const unsigned int saved = WfmLibUmask();
    EXPECT_EQ(saved, 022u);
    EXPECT_EQ(umask(0), 0u);  // reading the mask means setting one: 0 again
    WfmLibRestoreUmask(saved);
    EXPECT_EQ(umask(original), 022u);
}

TEST(WfmLib, ErrnoMapping) {
    EXPECT_EQ(WfmParseErrnoToError(0, nullptr, nullptr), 0);
    EXPECT_EQ(WfmParseErrnoToError(ENOENT, "a", "b"), 0x1000 + ENOENT);
    EXPECT_EQ(WfmParseErrnoToError(-3, nullptr, nullptr), 0);
    // Positive numbers are added to 0x1000, but for this one the sum would overflow an int, so it
    // gets the bare base value. Zero and negative numbers give 0.
    EXPECT_EQ(WfmParseErrnoToError(0x7FFFFFFF, nullptr, nullptr), 0x1000);
}

TEST(Services, RunningStateReloadsAndTheUserHomeService) {
    TempAppliance appliance(ParseJson(R"({"services": {"pgsql": true, "userhome": false, "smb": false}})"));
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), 1);
    EXPECT_EQ(QLIBServiceIsRunning("smb"), 0);
    EXPECT_EQ(QLIBServiceIsRunning("unknown"), 0);
    // Any result but 0 reads as running: a failure answers 0 with the error record set.
    EXPECT_EQ(QLIBServiceIsRunning(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrBadArgument);
    EXPECT_EQ(QIROServiceUserHomeIsEnabled(1, 0), 0);
    EXPECT_EQ(QLIBServiceReload("webfm"), 0);
    EXPECT_EQ(QLIBServiceReload("unknown"), 0);
    EXPECT_EQ(appliance.Dump()["notifications"],
              ParseJson(R"([{"kind": "service", "name": "webfm"}, {"kind": "service", "name": "unknown"}])"));

    TempAppliance home(ParseJson(R"({"services": {"userhome": true}})"));
    EXPECT_EQ(QIROServiceUserHomeIsEnabled(1, 0), 1);
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), 0);
    qiro::test::WriteFile(home.PathOf("/etc/standin/services.json"), "{not json");
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrCorrupt);
    EXPECT_EQ(QIROServiceUserHomeIsEnabled(1, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrCorrupt);
}

}  // namespace
