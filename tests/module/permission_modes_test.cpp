// The three link settings and the two permission modes written by "set", with the list
// update of a kind only in per-user mode, in a fixed order that stops at the first failure.
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
namespace qiro::test {
namespace {

// Drives "set" with different link settings and modes, then reads the stored keys, the log lines
// and the journal to see what was written and in which order. MarkedState puts "old" into the keys
// listed here, so a key that still holds it was not written. The list follows the order in which
// the module writes the keys, and the failure tests rely on that: entries before the failed one
// must have changed, the rest must not. Tables of cases cover the modes, the link settings and the
// failing writes, and the last tests cover reading back and odd parameter types.
const char* const kModeKeys[] = {"FB_SHARING_HTML_SETTING", "FB_SHARING_TAVLIN_PROTOCOL",
                                 "FB_SHARING_CUSTOM_SETTING", "FB_SHARING_SETTING",
                                 "FILE_REQUEST_SETTING"};

// Every key of this section holds a marker, so that a test sees which were written.
Json::Value MarkedState() {
    Json::Value state = BaseState();
    for (const char* key : kModeKeys) state["config"][key] = "old";
    return state;
}


// listsUpdated tells whether the user and group lists of this kind must be written along with the
// mode.
struct ModeCase {
    const char* parameter;  // "sharing_allow" or "file_request_allow"
    const char* value;      // null: absent
    const char* stored;
    bool listsUpdated;
};

// Only the exact words "admin" and "everyone" select the first two modes; everything else ends as
// "per_user", including an absent value, "Admin" and "everyone " with its blank. Even "all_user",
// the stored form of "everyone", is not accepted as input and gives "per_user".
const ModeCase kModes[] = {
    {"sharing_allow", "admin", "admin_only", false},
    {"sharing_allow", "everyone", "all_user", false},
    {"sharing_allow", "per_user", "per_user", true},
    {"sharing_allow", nullptr, "per_user", true},
    {"sharing_allow", "Admin", "per_user", true},
    {"sharing_allow", "everyone ", "per_user", true},
    {"sharing_allow", "all_user", "per_user", true},
    {"file_request_allow", "admin", "admin_only", false},
    {"file_request_allow", "everyone", "all_user", false},
    {"file_request_allow", "per_user", "per_user", true},
    {"file_request_allow", nullptr, "per_user", true},
    {"file_request_allow", "ADMIN", "per_user", true},
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.parameter << " " << (c.value ? c.value : "(absent)"); }

class PermissionMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PermissionMode, StoresItsWordAndUpdatesTheListsOnlyPerUser) {
    const ModeCase& c = GetParam();
    const bool sharing = std::string(c.parameter) == "sharing_allow";
    TempAppliance appliance(MarkedState());
    // The other kind is for administrators only, so that only this kind's lists can move.
    Json::Value params(Json::objectValue);
    params[sharing ? "file_request_allow" : "sharing_allow"] = "admin";
    // A null value leaves the parameter out of the request altogether, which is not the same as
    // sending a JSON null.
    if (c.value) params[c.parameter] = c.value;
    Outcome out = Call("admin", "set", params);

    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    EXPECT_EQ(c.stored, appliance.Dump()["config"][sharing ? "FB_SHARING_SETTING" : "FILE_REQUEST_SETTING"].asString());
    // The first argument of SetSharingPriv selects the list: 0 and 2 are users and groups for
    // sharing, 1 and 3 the same for file requests.
    const int user = sharing ? 0 : 1;
    const int group = sharing ? 2 : 3;
    const std::string list = sharing ? "sharing" : "file_request";
    EXPECT_EQ(c.listsUpdated ? 1 : 0, CountOf(out.journal, "SharingLinkUtils::SetSharingPriv", J("[" + std::to_string(user) + "]")));
    EXPECT_EQ(c.listsUpdated ? 1 : 0, CountOf(out.journal, "SharingLinkUtils::SetSharingPriv", J("[" + std::to_string(group) + "]")));
    // These two reads stand for the list parameters of the kind: outside per-user mode they must
    // not even be looked at.
    EXPECT_EQ(c.listsUpdated ? 1 : 0, CountOf(out.journal, "APIRequest::GetParam", J("[\"enabled_" + list + "_privilege\"]")));
    EXPECT_EQ(c.listsUpdated ? 1 : 0, CountOf(out.journal, "APIRequest::GetParam", J("[\"disabled_" + list + "_group_privilege\"]")));
    // The other kind's lists are never touched here.
    EXPECT_EQ(0, CountOf(out.journal, "SharingLinkUtils::SetSharingPriv", J("[" + std::to_string(sharing ? 1 : 0) + "]")));
    // The mode is read once with an empty text as default. That matches neither "admin" nor
    // "everyone", which is how an absent parameter becomes "per_user".
    EXPECT_EQ(1, CountOf(out.journal, "APIRequest::GetParam", J(std::string("[\"") + c.parameter + "\", \"\"]")));
}

// The index keeps the names unique, as gtest requires: values such as "everyone" and "everyone "
// differ only by a character that a test name cannot hold.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionMode, ::testing::ValuesIn(kModes), [](const auto& info) {
    return CaseName(std::string(info.param.parameter) + "_" +
                    (info.param.value ? info.param.value : "absent") + "_" + std::to_string(info.index));
});

// value is JSON source, so false is a boolean while "\"false\"" is the text of the same word.
struct LinkSettingCase {
    const char* parameter;
    const char* value;  // JSON text, or null: absent
    const char* key;
    const char* stored;
};

// A boolean and its text must be stored alike. The protocol key holds a translated word: only
// "true" gives "https", so "TRUE", and even "https" itself, store "http". When absent, the HTML
// and custom settings store "true" and the protocol stores "http".
const LinkSettingCase kLinkSettings[] = {
    {"sharing_disable_html", nullptr, "FB_SHARING_HTML_SETTING", "true"},
    {"sharing_disable_html", "false", "FB_SHARING_HTML_SETTING", "false"},
    {"sharing_disable_html", "true", "FB_SHARING_HTML_SETTING", "true"},
    {"sharing_disable_html", "\"false\"", "FB_SHARING_HTML_SETTING", "false"},
    {"sharing_tavlin_protocol", "true", "FB_SHARING_TAVLIN_PROTOCOL", "https"},
    {"sharing_tavlin_protocol", "\"true\"", "FB_SHARING_TAVLIN_PROTOCOL", "https"},
    {"sharing_tavlin_protocol", "false", "FB_SHARING_TAVLIN_PROTOCOL", "http"},
    {"sharing_tavlin_protocol", nullptr, "FB_SHARING_TAVLIN_PROTOCOL", "http"},
    {"sharing_tavlin_protocol", "\"TRUE\"", "FB_SHARING_TAVLIN_PROTOCOL", "http"},
    {"sharing_tavlin_protocol", "\"https\"", "FB_SHARING_TAVLIN_PROTOCOL", "http"},
    {"enable_sharing_custom_setting", nullptr, "FB_SHARING_CUSTOM_SETTING", "true"},
    {"enable_sharing_custom_setting", "false", "FB_SHARING_CUSTOM_SETTING", "false"},
    {"enable_sharing_custom_setting", "\"true\"", "FB_SHARING_CUSTOM_SETTING", "true"},
};

void PrintTo(const LinkSettingCase& c, std::ostream* os) { *os << c.parameter << " " << (c.value ? c.value : "(absent)"); }

class LinkSetting : public ::testing::TestWithParam<LinkSettingCase> {};

TEST_P(LinkSetting, StoresTheTextFormOfItsParameter) {
    const LinkSettingCase& c = GetParam();
    TempAppliance appliance(MarkedState());
    Json::Value params(Json::objectValue);
    if (c.value) params[c.parameter] = J(c.value);
    Outcome out = Call("admin", "set", params);
    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    EXPECT_EQ(c.stored, appliance.Dump()["config"][c.key].asString());
}

INSTANTIATE_TEST_SUITE_P(Settings, LinkSetting, ::testing::ValuesIn(kLinkSettings), [](const auto& info) {
    return CaseName(std::string(info.param.parameter) + "_" + std::to_string(info.index));
});

// The defaults must be handed over as JSON booleans, not as the texts "true" and "false"; the
// journal keeps the second argument, so the difference shows.
TEST(PermissionModes, DefaultsAreReadAsTheirJsonTypes) {
    TempAppliance appliance(MarkedState());
    Outcome out = Call("admin", "set");
    ASSERT_EQ(0, out.answer.code);
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["sharing_disable_html", true])")), 0);
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["sharing_tavlin_protocol", false])")), 0);
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["enable_sharing_custom_setting", true])")), 0);
}

TEST(PermissionModes, WritesComeInTheirFixedOrder) {
    TempAppliance appliance(MarkedState());
    // Both kinds are per-user because only then do the four list updates appear among the writes.
    Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user", "file_request_allow": "per_user"})"));
    ASSERT_EQ(0, out.answer.code);
    std::vector<std::string> writes;
    // Collecting starts at the first key of this section, so that key writes made earlier in the
    // "set" stay out of the list.
    const int first = IndexOf(out.journal, "QLIBCINFOSetKeyValue", J(R"(["FB_SHARING_HTML_SETTING"])"));
    ASSERT_GE(first, 0);
    // The cast relies on the assertion above, since -1 would turn into a huge index.
    for (size_t i = static_cast<size_t>(first); i < out.journal.size(); ++i) {
        const JournalCall& call = out.journal[i];
        if (call.name == "QLIBCINFOSetKeyValue") writes.push_back(call.args[0].asString());
        if (call.name == "SharingLinkUtils::SetSharingPriv") writes.push_back("profile " + Text(call.args[0]));
    }
    // Each mode is stored before its own lists, and sharing is finished before file requests
    // begin.
    EXPECT_EQ((std::vector<std::string>{"FB_SHARING_HTML_SETTING", "FB_SHARING_TAVLIN_PROTOCOL",
                                        "FB_SHARING_CUSTOM_SETTING", "FB_SHARING_SETTING", "profile 0",
                                        "profile 2", "FILE_REQUEST_SETTING", "profile 1", "profile 3"}),
              writes);
}

// sharing and requests choose the mode branch that performs the failing write, and with it the
// expected log line.
struct WriteFailure {
    const char* key;
    const char* sharing;   // sharing_allow
    const char* requests;  // file_request_allow
    const char* log;
    int failedIndex;       // index in kModeKeys
};

// For the two mode keys the number in the log line depends on the branch and not on the key: 210
// for "admin", 215 for "everyone" and 220 for "per_user".
const WriteFailure kWriteFailures[] = {
    {"FB_SHARING_HTML_SETTING", "admin", "admin",
     "QIRO.Vostrel.Settings:388 ApplyData: Failed to set FB_SHARING_HTML_SETTING", 0},
    {"FB_SHARING_TAVLIN_PROTOCOL", "admin", "admin",
     "QIRO.Vostrel.Settings:395 ApplyData: Failed to set FB_SHARING_TAVLIN_PROTOCOL", 1},
    {"FB_SHARING_CUSTOM_SETTING", "admin", "admin",
     "QIRO.Vostrel.Settings:401 ApplyData: Failed to set FB_SHARING_CUSTOM_SETTING", 2},
    {"FB_SHARING_SETTING", "admin", "admin", "QIRO.Vostrel.Settings:210 ApplyData: Failed to set FB_SHARING_SETTING", 3},
    {"FB_SHARING_SETTING", "everyone", "admin", "QIRO.Vostrel.Settings:215 ApplyData: Failed to set FB_SHARING_SETTING", 3},
    {"FB_SHARING_SETTING", "per_user", "per_user", "QIRO.Vostrel.Settings:220 ApplyData: Failed to set FB_SHARING_SETTING", 3},
    {"FILE_REQUEST_SETTING", "admin", "admin", "QIRO.Vostrel.Settings:210 ApplyData: Failed to set FILE_REQUEST_SETTING", 4},
    {"FILE_REQUEST_SETTING", "admin", "everyone", "QIRO.Vostrel.Settings:215 ApplyData: Failed to set FILE_REQUEST_SETTING", 4},
    {"FILE_REQUEST_SETTING", "admin", "per_user", "QIRO.Vostrel.Settings:220 ApplyData: Failed to set FILE_REQUEST_SETTING", 4},
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.key << " " << c.sharing << " " << c.requests; }

class FailingModeWrite : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(FailingModeWrite, Answers401WithItsLineAndWritesNothingAfter) {
    const WriteFailure& c = GetParam();
    TempAppliance appliance(MarkedState());
    Json::Value params(Json::objectValue);
    params["sharing_allow"] = c.sharing;
    params["file_request_allow"] = c.requests;
    // The args entry limits the fault to one key, so the writes before it still succeed. "KEY" is
    // replaced on the next line.
    Json::Value plan = J(R"([{"call": "QLIBCINFOSetKeyValue", "args": ["KEY"], "result": -1}])");
    plan[0]["args"][0] = c.key;
    Outcome out = Call("admin", "set", params, plan);

    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_EQ(std::vector<std::string>{c.log}, out.logs);
    // The same argument pattern that planted the fault finds the failed call in the journal.
    const int failed = IndexOf(out.journal, "QLIBCINFOSetKeyValue", plan[0]["args"]);
    ASSERT_GE(failed, 0);
    // Neither another key, nor a list update, nor the limit step may follow the failed call.
    for (const std::string& name : NamesAfter(out.journal, failed)) {
        EXPECT_NE("QLIBCINFOSetKeyValue", name) << out.JournalText();
        EXPECT_NE("SharingLinkUtils::SetSharingPriv", name);
        EXPECT_NE("SharingLinkUtils::SetSharingLimit", name);
    }
    const Json::Value config = appliance.Dump()["config"];
    // With failedIndex 3 the first three keys must have lost the marker, while the two mode keys
    // still hold "old". Earlier writes are not rolled back.
    for (int i = 0; i < 5; ++i) {
        if (i < c.failedIndex) {
            EXPECT_NE("old", config[kModeKeys[i]].asString()) << kModeKeys[i] << " was written before";
        } else {
            EXPECT_EQ("old", config[kModeKeys[i]].asString()) << kModeKeys[i] << " is not written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, FailingModeWrite, ::testing::ValuesIn(kWriteFailures), [](const auto& info) {
    return CaseName(std::string(info.param.key) + "_" + info.param.sharing + "_" + info.param.requests);
});

// A negative result other than -1 is a failed write too, not a success to go on from.
TEST(PermissionModes, AnyNegativeResultIsAFailedWrite) {
    // One plain link setting and one mode key are tried, since they are logged from different
    // places; comparing the result with -1 alone would let -2 and -5 through.
    const struct {
        const char* key;
        int result;
        const char* log;
    } cases[] = {
        {"FB_SHARING_HTML_SETTING", -2, "QIRO.Vostrel.Settings:388 ApplyData: Failed to set FB_SHARING_HTML_SETTING"},
        {"FB_SHARING_SETTING", -5, "QIRO.Vostrel.Settings:220 ApplyData: Failed to set FB_SHARING_SETTING"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TempAppliance appliance(MarkedState());
        Json::Value faults(Json::arrayValue);
        // Builds the plan as text; the second case gives args ["FB_SHARING_SETTING"] and result
        // -5.
        faults.append(J(std::string(R"({"call": "QLIBCINFOSetKeyValue", "args": [")") + c.key +
                        R"("], "result": )" + std::to_string(c.result) + "}"));
        Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user"})"), faults);
        EXPECT_EQ(401, out.answer.code) << out.JournalText();
        ASSERT_EQ(1u, out.logs.size());
        EXPECT_EQ(c.log, out.logs[0]);
        // Per-user mode would update the lists right after storing its word, so a failed write
        // taken for a success would show here.
        EXPECT_EQ(-1, IndexOf(out.journal, "SharingLinkUtils::SetSharingPriv"));
        EXPECT_EQ("old", appliance.Dump()["config"]["FILE_REQUEST_SETTING"].asString());
    }
}

TEST(PermissionModes, AFailedSharingListUpdateLeavesPerUserAndSkipsFileRequests) {
    TempAppliance appliance(MarkedState());
    // The fault names no arguments, so it hits the first list update. "everyone" for file requests
    // would store "all_user" if the module carried on.
    Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user", "file_request_allow": "everyone"})"),
                       J(R"([{"call": "SharingLinkUtils::SetSharingPriv", "result": false}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    const Json::Value config = appliance.Dump()["config"];
    // The mode word is written before the lists and stays in place when a list update fails.
    EXPECT_EQ("per_user", config["FB_SHARING_SETTING"].asString());
    EXPECT_EQ("old", config["FILE_REQUEST_SETTING"].asString());
    EXPECT_EQ(-1, IndexOf(out.journal, "SharingLinkUtils::SetSharingLimit"));
}

TEST(PermissionModes, GetReportsTheWordsThatSetTook) {
    TempAppliance appliance(MarkedState());
    // All five values differ from what absent parameters would give, so a "get" that reported
    // defaults would fail on every line.
    const Json::Value params = J(R"({"sharing_allow": "admin", "file_request_allow": "everyone",
        "sharing_disable_html": false, "sharing_tavlin_protocol": true, "enable_sharing_custom_setting": false})");
    ASSERT_EQ(0, Call("admin", "set", params).answer.code);
    const Json::Value record = Call("alice", "get").answer.data;
    // "get" turns the stored words back: "admin_only" reads as "admin", "all_user" as "everyone"
    // and "https" as "true". The three switches come back as text although they were sent as
    // booleans.
    EXPECT_EQ("admin", record["sharing_allow"].asString());
    EXPECT_EQ("everyone", record["file_request_allow"].asString());
    EXPECT_EQ("false", record["sharing_disable_html"].asString());
    EXPECT_EQ("true", record["sharing_tavlin_protocol"].asString());
    EXPECT_EQ("false", record["enable_sharing_custom_setting"].asString());
}


// The section takes its parameters' text without a type check and leaves values of other
// JSON types to us: taken as a text other than the expected one, or refused with 401, but
// never an exception out of the module.
TEST(PermissionModes, AParameterOfAnotherJsonTypeIsOtherTextOrRefused) {
    // asOtherText is null for the two settings that store the text form of their parameter,
    // because no single result fits all the values tried.
    const struct {
        const char* parameter;
        const char* key;
        const char* asOtherText;  // what the key holds when the value counts as other text
    } cases[] = {
        {"sharing_allow", "FB_SHARING_SETTING", "per_user"},
        {"file_request_allow", "FILE_REQUEST_SETTING", "per_user"},
        {"sharing_tavlin_protocol", "FB_SHARING_TAVLIN_PROTOCOL", "http"},
        {"sharing_disable_html", "FB_SHARING_HTML_SETTING", nullptr},
        {"enable_sharing_custom_setting", "FB_SHARING_CUSTOM_SETTING", nullptr},
    };
    for (const auto& c : cases) {
        // The array and the object carry a word the module looks for, "admin" or "true", inside
        // another type; finding it there must not count as a match.
        for (const char* value : {"[\"admin\"]", "{\"true\": 1}", "7"}) {
            SCOPED_TRACE(std::string(c.parameter) + " = " + value);
            TempAppliance appliance(MarkedState());
            Json::Value params(Json::objectValue);
            params[c.parameter] = J(value);
            Outcome out = Call("admin", "set", params);
            if (out.answer.hostError) {
                // The failure is recorded without ending the test, and the state is not examined
                // after an escaped exception.
                ADD_FAILURE() << "the module let an exception out: " << out.answer.message;
                continue;
            }
            if (out.answer.code == 0) {
                // For sharing_allow = 7 an accepted request must have stored "per_user", the same
                // as for any unknown word.
                if (c.asOtherText) {
                    EXPECT_EQ(c.asOtherText, appliance.Dump()["config"][c.key].asString());
                }
            } else {
                EXPECT_EQ(401, out.answer.code);
                EXPECT_EQ("old", appliance.Dump()["config"][c.key].asString()) << "a refused value is not written";
            }
        }
    }
}

}  // namespace
}  // namespace qiro::test
