// The state file: init lays out the users, groups, configuration, defaults, services and
// notifications sections; dump prints them back in the same form.
#include "appliance/state/sections.h"
#include "appliance/state/state_file.h"
#include "platform/qlib_service.h"
#include "platform/qlib_user.h"
#include "platform/qlibc.h"
#include "tests/appliance/appliance_test_support.h"

namespace {

using qiro::test::ParseJson;
using qiro::test::TempAppliance;
using qiro::test::Text;

// Lays out appliances from JSON states and compares their dumps, files and platform calls with
// what was given. Most tests let TempAppliance do the layout and then call Dump. Those that expect
// a refusal, or choose the root themselves, call InitAppliance directly and look at its Outcome.
// Sections that the state leaves out still appear in the dump, as empty arrays or objects.
TEST(StateFile, CoreSectionsRoundTrip) {
    // The values sit at the edges: uid 0, the largest 32-bit gid 4294967295, a name with a space,
    // a group without members, an empty setting, and one with outer spaces and an equals sign.
    const Json::Value state = ParseJson(R"({
        "users": [{"name": "admin", "uid": 1024, "gid": 100}, {"name": "x y", "uid": 0, "gid": 4294967295}],
        "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]},
                   {"name": "empty", "gid": 7, "members": []}],
        "config": {"supportmount": "yes", "blank": "", "spaced": " a = b "},
        "defaults": {"supportvostrel": "yes"},
        "services": {"pgsql": true, "userhome": false}
    })");
    TempAppliance appliance(state);
    const Json::Value dumped = appliance.Dump();
    for (const char* section : {"users", "groups", "config", "defaults", "services"})
        EXPECT_EQ(Text(dumped[section]), Text(state[section])) << section;
    // The state names no notifications, yet the dump has the section.
    EXPECT_EQ(dumped["notifications"], Json::Value(Json::arrayValue));

    // A dump laid out again gives the same dump, and dumps of an unchanged appliance agree.
    TempAppliance copy(dumped);
    EXPECT_EQ(Text(copy.Dump()), Text(dumped));
    EXPECT_EQ(Text(copy.Dump()), Text(copy.Dump()));
}

TEST(StateFile, AbsentSectionsGetEmptyStores) {
    TempAppliance appliance;
    const Json::Value dumped = appliance.Dump();
    EXPECT_EQ(dumped["users"], Json::Value(Json::arrayValue));
    EXPECT_EQ(dumped["groups"], Json::Value(Json::arrayValue));
    EXPECT_EQ(dumped["config"], Json::Value(Json::objectValue));
    EXPECT_EQ(dumped["defaults"], Json::Value(Json::objectValue));
    EXPECT_EQ(dumped["services"], Json::Value(Json::objectValue));
    EXPECT_EQ(dumped["notifications"], Json::Value(Json::arrayValue));
    int count = 0;
    const qiro::standin::StateSection* sections = qiro::standin::StateSections(&count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(dumped.isMember(sections[i].name)) << sections[i].name;
    // Each registered section was found above, so an equal count means that the dump has no other
    // keys.
    EXPECT_EQ(dumped.size(), static_cast<Json::ArrayIndex>(count));
}

TEST(StateFile, ConfigValuesAreTextsAndOnlyTheGivenKeys) {
    TempAppliance appliance(ParseJson(R"({"config": {"n": 25, "b": true, "s": "x"}, "defaults": {"d": -1}})"));
    // Numbers and booleans become quoted texts, one key to a line. The keys come out sorted, b, n,
    // s, though the state gives n, b, s.
    EXPECT_EQ(appliance.ReadFile("/etc/qiroinfo.conf"), "b=\"true\"\nn=\"25\"\ns=\"x\"\n");
    // The original JSON types are not restored: 25 comes back as "25".
    EXPECT_EQ(appliance.Dump()["config"], ParseJson(R"({"n": "25", "b": "true", "s": "x"})"));
    EXPECT_EQ(appliance.Dump()["defaults"], ParseJson(R"({"d": "-1"})"));
}

TEST(StateFile, MalformedSectionsAreRefusedWithTheirName) {
    struct Case {
        const char* state;
        const char* named;  // in the message
    };
    // Each state has one defect, and the message must contain the text beside it. For uid, -1 and
    // 4294967296 lie just outside the 32-bit unsigned range. A line break, quote or backslash in a
    // setting would upset its key="value" line, and an equals sign is refused in a key but allowed
    // in a value. Escapes such as \n stand in raw strings, so the JSON parser turns them into the
    // control characters under test.
    const Case cases[] = {
        {R"([])", "object"},
        {R"({"user": []})", "user"},
        {R"({"users": {}})", "users"},
        {R"({"users": [{"uid": 1}]})", "users"},
        {R"({"users": [{"name": "", "uid": 1}]})", "users"},
        {R"({"users": [{"name": "a", "uid": -1}]})", "uid"},
        {R"({"users": [{"name": "a", "uid": 4294967296}]})", "uid"},
        {R"({"users": [{"name": "a", "uid": "5"}]})", "uid"},
        {R"({"users": [{"name": "a", "uid": 1.5}]})", "uid"},
        {R"({"users": [{"name": "a", "uid": 1, "gid": true}]})", "gid"},
        {R"({"users": [{"name": "a", "uid": 1}, {"name": "b", "uid": 1}]})", "twice"},
        {R"({"users": [{"name": "a", "uid": 1}, {"name": "a", "uid": 2}]})", "twice"},
        {R"({"users": [{"name": "a", "uid": 1, "home": "/"}]})", "home"},
        {R"({"users": [{"name": "a\nb", "uid": 1}]})", "users: user 0 has a control character (U+000A) in its name"},
        {R"({"groups": [{"name": "g\u0007", "gid": 1}]})", "group 0 has a control character (U+0007) in its name"},
        {R"({"groups": [{"name": "g", "gid": 1, "members": ["\u001b[1m"]}]})", "a member has a control character (U+001B)"},
        {R"({"groups": [{"name": "g", "gid": 1, "members": [""]}]})", "a member has no name"},
        {R"({"groups": [{"name": "g", "gid": 1, "members": "a"}]})", "members"},
        {R"({"groups": [{"name": "g", "members": []}]})", "gid"},
        {R"({"config": {"k": "a\nb"}})", "config"},
        {R"({"config": {"k": "say \"hi\""}})", "config"},
        {R"({"config": {"k": "back\\slash"}})", "config"},
        {R"({"config": {"k": ["a"]}})", "config"},
        {R"({"config": {"k": null}})", "config"},
        {R"({"config": {"a=b": "c"}})", "config"},
        {R"({"config": "supportmount=yes"})", "config"},
        {R"({"defaults": {"k": "\u0001"}})", "defaults"},
        {R"({"services": {"pgsql": "yes"}})", "pgsql"},
        {R"({"services": []})", "services"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each case gets its own folder, so nothing that one init leaves behind can affect the
        // next.
        const qiro::test::TempFolder folder("qiro-state");
        ASSERT_FALSE(folder.Path().empty());
        const qiro::standin::Outcome outcome = qiro::standin::InitAppliance(folder.Path(), ParseJson(c.state));
        EXPECT_FALSE(outcome.ok);
        // The whole message is printed on a mismatch, since a refusal for another reason also
        // makes ok false.
        EXPECT_NE(outcome.message.find(c.named), std::string::npos) << outcome.message;
    }
}

TEST(StateFile, InitMakesTheRootAndItsParents) {
    const qiro::test::TempFolder folder("qiro-state");
    ASSERT_FALSE(folder.Path().empty());
    // Neither deep nor er exists yet, so init has to make three levels.
    const std::string root = folder / "deep/er/nas";
    // A null value counts as a state without sections, unlike the array refused above.
    ASSERT_TRUE(qiro::standin::InitAppliance(root, Json::Value()).ok);
    Json::Value dumped;
    EXPECT_TRUE(qiro::standin::DumpAppliance(root, &dumped).ok);
    // Dumping a root that was never laid out is an error, not an empty state.
    EXPECT_FALSE(qiro::standin::DumpAppliance(root + "/absent", &dumped).ok);
}

TEST(StateFile, InitStartsAnEmptyNotificationLog) {
    TempAppliance appliance;
    // The reload logs one notification, so that the second init has something to clear.
    ASSERT_EQ(QLIBServiceReload("webfm"), 0);
    ASSERT_EQ(appliance.Dump()["notifications"].size(), 1u);
    // The given entry is accepted but not laid out, and the earlier one is gone: the log starts
    // empty whatever the state says.
    ASSERT_TRUE(qiro::standin::InitAppliance(appliance.Root(), ParseJson(R"({"notifications": [{"kind": "x"}]})")).ok);
    EXPECT_EQ(appliance.Dump()["notifications"], Json::Value(Json::arrayValue));
}

TEST(StateFile, TheDemoApplianceServesItsUsersAndSettings) {
    TempAppliance appliance(qiro::standin::DemoState());
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("admin", 0), 1);
    EXPECT_EQ(QLIBGroupIsAdminGroupMem("alice", 0), 0);
    // The buffer's size goes with it into the call; "bob" and its ending zero fit easily.
    char name[16];
    EXPECT_EQ(QLIBUserRealNameGet(1026, name, sizeof name), 0);
    EXPECT_STREQ(name, "bob");
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), 1);
    EXPECT_EQ(QIROServiceUserHomeIsEnabled(1, 0), 1);
    QIRO::QiroConf reader;
    // With "" as the second argument, a missing key could not pass for the expected value. Def
    // reads the defaults section and Info the config section.
    EXPECT_STREQ(reader.Def("supportvostrel", ""), "yes");
    EXPECT_STREQ(reader.Info("supportmount", ""), "yes");
    EXPECT_STREQ(reader.Info("sharing_default_limit", ""), "1000");
    const Json::Value dumped = appliance.Dump();
    EXPECT_EQ(dumped["volumes"], ParseJson(R"(["volume1"])"));
    // Limits are keyed by uid written as text, as JSON object keys must be strings. 1025 has its
    // own limit of 20 beside the general setting of 1000.
    EXPECT_EQ(dumped["sharing_limits"], ParseJson(R"({"1025": 20})"));
    EXPECT_EQ(dumped["bandwidth"]["1"]["mode"], 2);
}

}  // namespace
