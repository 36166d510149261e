// The description beside the settings module holds to the module: the host refuses a value
// exactly when the module, served without the check, fails on it; it names exactly the
// parameters the module reads; and "get" answers what it describes.
#include "host/api_description.h"
#include "host/host_errors.h"
#include "host/parameter_check.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace qiro::test {
namespace {

using ModuleList = std::vector<std::unique_ptr<qiro::host::LoadedModule>>;

qiro::host::ApiDescription ReadDescription() {
    const auto read = qiro::host::ReadApiDescription(qiro::host::DescriptionPathFor(QIRO_MODULE_PATH));
    EXPECT_TRUE(read.Ok() && read.Value()) << read.Message();
    return read.Ok() && read.Value() ? *read.Value() : qiro::host::ApiDescription();
}

const qiro::host::DescribedApi& Settings() {
    static const qiro::host::ApiDescription description = ReadDescription();
    static const qiro::host::DescribedApi none;
    for (const auto& api : description.apis)
        if (api.api == kApiName && api.version == 1) return api;
    ADD_FAILURE() << "the description has no " << kApiName << " version 1";
    return none;
}

// The module as the host loads it, with its description.
const ModuleList& Described() {
    static const ModuleList modules = [] {
        ModuleList opened;
        auto module = qiro::host::LoadedModule::Open(QIRO_MODULE_PATH);
        if (module.Ok())
            opened.push_back(std::move(module.Value()));
        else
            ADD_FAILURE() << module.Message();
        return opened;
    }();
    return modules;
}

qiro::host::Request SetRequest(const Json::Value& params) { return qiro::fixture::SettingsRequest("admin", "set", params); }

// One value of each JSON type; each is one that the module takes without fault wherever it
// takes the type at all (the empty string names no id, selects nothing and converts to text).
const std::vector<std::pair<std::string, Json::Value>>& ValuesOfEveryType() {
    static const std::vector<std::pair<std::string, Json::Value>> values = {
        {"null", Json::Value()},
        {"boolean", Json::Value(true)},
        {"integer", Json::Value(25)},
        {"negative", Json::Value(-1)},
        {"large unsigned", Json::Value(Json::UInt(2147483648u))},  // the first beyond int32
        {"beyond unsigned 32-bit", Json::Value(Json::UInt64(4294967296u))},
        {"largest unsigned", Json::Value(std::numeric_limits<Json::UInt64>::max())},
        {"real", Json::Value(2.5)},
        {"string", Json::Value("")},
        {"array", Json::Value(Json::arrayValue)},
        {"object", Json::Value(Json::objectValue)},
    };
    return values;
}

std::vector<std::string> DescribedSetParameters() {
    std::vector<std::string> names;
    for (const auto& [name, unused] : Settings().methods.at("set").parameters) names.push_back(name);
    return names;
}

class EveryTypeOf : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryTypeOf, IsRefusedExactlyWhenTheModuleFailsOnIt) {
    for (const auto& [label, value] : ValuesOfEveryType()) {
        SCOPED_TRACE(GetParam() + " = " + label);
        Json::Value params(Json::objectValue);
        params[GetParam()] = value;

        Outcome plain;
        {
            TempAppliance appliance(BaseState());
            plain = Serve(SetRequest(params));  // the module alone, no check
        }
        TempAppliance appliance(BaseState());
        const Json::Value before = appliance.Dump();
        Outcome checked = Serve(SetRequest(params), Json::Value(Json::arrayValue), &Described());

        const bool refused = checked.answer.code == qiro::host::kHostParameterRefused;
        // Every value here converts without fault where its type is taken, so any failure of
        // the module is its conversion throwing (9006) or its refusal of the type (401).
        EXPECT_EQ(plain.answer.code != 0, refused)
            << "the module answers " << plain.answer.code << ", the checked host " << checked.answer.code;
        if (refused) {
            EXPECT_EQ(Text(before), Text(appliance.Dump())) << "a refused request writes nothing";
            ASSERT_EQ(1u, checked.answer.data.size());
            EXPECT_EQ(GetParam(), checked.answer.data[0]["name"].asString());
        } else {
            EXPECT_EQ(plain.answer.code, checked.answer.code);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SetParameter, EveryTypeOf, ::testing::ValuesIn(DescribedSetParameters()),
                         [](const auto& info) { return CaseName(info.param); });

std::set<std::string> NamesRead(const Journal& journal) {
    std::set<std::string> names;
    for (const char* call : {"APIRequest::GetParam", "APIRequest::GetAndCheckArray"})
        for (const JournalCall& read : CallsOf(journal, call)) names.insert(read.args[0].asString());
    return names;
}

TEST(ApiDescription, NamesExactlyTheParametersEachMethodReads) {
    ASSERT_FALSE(Settings().methods.empty());
    for (const auto& [method, described] : Settings().methods) {
        SCOPED_TRACE(method);
        // An empty request takes every default; on this appliance that reads every parameter
        // (mounting supported, per-user modes).
        TempAppliance appliance(BaseState());
        Outcome out = Call("admin", method);
        ASSERT_EQ(0, out.answer.code) << out.JournalText();
        std::set<std::string> names;
        for (const auto& [name, unused] : described.parameters) names.insert(name);
        EXPECT_EQ(NamesRead(out.journal), names);
        // What each read takes when the parameter is absent is the described "default".
        for (const JournalCall& read : CallsOf(out.journal, "APIRequest::GetParam")) {
            const auto found = described.parameters.find(read.args[0].asString());
            if (found == described.parameters.end()) continue;
            EXPECT_TRUE(found->second.schema.isMember("default")) << found->first << " has no \"default\"";
            EXPECT_EQ(Text(read.args[1]), Text(found->second.defaultValue)) << found->first;
        }
    }
}

// The main configuration's keys that "set" writes, from the journal: an empty "set" (every
// default) and one that turns the file-transfer log on, which writes its key differently.
TEST(ApiDescription, NamesExactlyTheConfigurationKeysSetWrites) {
    std::set<std::string> written;
    for (const char* params : {"{}", R"({"transfer_log_enable": true})"}) {
        TempAppliance appliance(BaseState());
        Outcome out = Call("admin", "set", J(params));
        ASSERT_EQ(0, out.answer.code) << out.JournalText();
        for (const JournalCall& write : CallsOf(out.journal, "QLIBCINFOSetKeyValue")) written.insert(write.args[0].asString());
    }
    const std::vector<std::string>& described = Settings().methods.at("set").configurationKeys;
    EXPECT_EQ(written, std::set<std::string>(described.begin(), described.end()));

    EXPECT_TRUE(Settings().methods.at("get").configurationKeys.empty());
}

// Holds `value` to a schema of the keywords the description's answers use; a keyword it does
// not know fails, so that no part of a schema goes unchecked.
void ExpectMatches(const Json::Value& schema, const Json::Value& value, const std::string& where) {
    for (const std::string& keyword : schema.getMemberNames()) {
        const Json::Value& rule = schema[keyword];
        if (keyword == "x-max-bytes") {
            EXPECT_LE(value.asString().size(), rule.asUInt()) << where << " is over its bytes";
            continue;
        }
        if (keyword == "description" || keyword.rfind("x-", 0) == 0) continue;
        if (keyword == "maxLength") {
            // Characters: every byte but the continuation bytes of UTF-8 starts one.
            const std::string text = value.asString();
            const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
            EXPECT_LE(static_cast<Json::UInt64>(characters), rule.asUInt64()) << where << " is over its characters";
        } else if (keyword == "type") {
            EXPECT_TRUE(qiro::host::HasJsonType(value, rule.asString())) << where << " is not " << rule.asString();
        } else if (keyword == "enum") {
            bool found = false;
            for (const Json::Value& allowed : rule) found = found || allowed == value;
            EXPECT_TRUE(found) << where << " = " << Text(value) << " is none of " << Text(rule);
        } else if (keyword == "const") {
            EXPECT_EQ(Text(rule), Text(value)) << where;
        } else if (keyword == "minimum" || keyword == "maximum") {
            qiro::host::ParameterDescription bounds;
            bounds.types = {"number"};
            (keyword == "minimum" ? bounds.minimum : bounds.maximum) = rule;
            EXPECT_TRUE(qiro::host::ParameterTakes(bounds, value)) << where << " beyond its " << keyword;
        } else if (keyword == "required") {
            for (const Json::Value& key : rule) EXPECT_TRUE(value.isMember(key.asString())) << where << " lacks " << key.asString();
        } else if (keyword == "properties") {
            for (const std::string& key : value.getMemberNames()) {
                EXPECT_TRUE(rule.isMember(key)) << where << " has the undescribed " << key;
                if (rule.isMember(key)) ExpectMatches(rule[key], value[key], where + "." + key);
            }
        } else if (keyword == "items") {
            for (Json::ArrayIndex i = 0; i < value.size(); ++i)
                ExpectMatches(rule, value[i], where + "[" + std::to_string(i) + "]");
        } else {
            ADD_FAILURE() << where << ": the schema keyword " << keyword << " is not checked here";
        }
    }
}

TEST(ApiDescription, GetAnswersTheRecordItDescribes) {
    Json::Value state = BaseState();
    state["sharing_privileges"] = J(R"({"0": {"1025": true}, "1": {"1025": true}, "2": {"100": true}, "3": {"100": true}})");
    state["sharing_limits"] = J(R"({"1025": 20})");
    TempAppliance appliance(state);
    Outcome out = Call("admin", "get");
    ASSERT_EQ(0, out.answer.code);
    ASSERT_EQ(1u, out.answer.data["link_limit"].size()) << "a record with every list filled";
    ExpectMatches(Settings().methods.at("get").answer, out.answer.data, "the record");
    ExpectMatches(Settings().methods.at("set").answer, Call("admin", "set").answer.data, "set's data");
}

}  // namespace
}  // namespace qiro::test
