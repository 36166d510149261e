// The `settings` command's keys come from the module's description: every "set" parameter
// has a key or list that stands for it, each key takes what its description allows and
// nothing the host would refuse, and a key added to the description is edited as described.
#include "host/api_description.h"
#include "host/parameter_check.h"
#include "host/settings/record_schema.h"
#include "tests/gtest_helpers/module_harness.h"

#include <gtest/gtest.h>

#include <set>

namespace qiro::test {
namespace {

using qiro::host::settings::RecordSchema;
using qiro::host::settings::ValueKind;

qiro::host::ApiDescription ModuleDescription() {
    const auto read = qiro::host::ReadApiDescription(qiro::host::DescriptionPathFor(QIRO_MODULE_PATH));
    EXPECT_TRUE(read.Ok() && read.Value()) << read.Message();
    return read.Ok() && read.Value() ? *read.Value() : qiro::host::ApiDescription();
}

RecordSchema SchemaOf(const qiro::host::ApiDescription& description) {
    const qiro::host::Result<RecordSchema> schema = RecordSchema::FromDescription(description);
    EXPECT_TRUE(schema.Ok()) << schema.Message();
    return schema.Ok() ? schema.Value() : RecordSchema();
}

// A value of every JSON type, and numbers at and past the bounds the description uses.
const char* const kProbes[] = {
    "null", "true", "false", "0", "-1", "1", "25", "2.5", "2147483647", "-2147483648", "4294967295",
    "4294967296", "\"\"", "\"true\"", "\"false\"", "\"everyone\"", "\"admin\"", "\"per_user\"",
    "\"bandwidth_schedule\"", "\"mon 08-18\"", "[]", "{}",
};

TEST(SettingsRecordSchema, EverySetParameterHasAKeyOrListOfTheCommand) {
    const RecordSchema schema = SchemaOf(ModuleDescription());
    EXPECT_TRUE(schema.UnhandledSetParameters().empty())
        << "not handled: " << ::testing::PrintToString(schema.UnhandledSetParameters());
    EXPECT_EQ(4u, schema.Lists().size());
    EXPECT_FALSE(schema.Scalars().empty());
    for (const auto& key : schema.Scalars()) EXPECT_NE("runpgsql", key.name) << "answered only, never sent as set";
    EXPECT_TRUE(schema.Answers("runpgsql"));
}

TEST(SettingsRecordSchema, EachKeyTakesWhatItsDescriptionAllowsAndNothingTheHostRefuses) {
    const qiro::host::ApiDescription description = ModuleDescription();
    const RecordSchema schema = SchemaOf(description);
    const Json::Value& answered =
        description.Find("QIRO.Vostrel.Settings", 1, "get")->answer["properties"];
    for (const qiro::host::settings::ScalarKey& key : schema.Scalars()) {
        SCOPED_TRACE(key.name);
        const qiro::host::ParameterDescription& parameter = schema.SetMethod().parameters.at(key.name);
        const Json::Value& property = answered[key.name];
        // Same words and bounds as the description.
        if (property.isMember("enum")) {
            std::vector<std::string> words;
            for (const Json::Value& word : property["enum"]) words.push_back(word.asString());
            EXPECT_EQ(words, key.words);
        }
        if (key.kind == ValueKind::kInteger) {
            EXPECT_EQ(parameter.minimum, key.minimum);
            EXPECT_EQ(parameter.maximum, key.maximum);
        }
        for (const char* probe : kProbes) {
            SCOPED_TRACE(probe);
            const qiro::host::Result<Json::Value> taken = qiro::host::settings::NormaliseValue(key, J(probe));
            if (!taken.Ok()) {
                EXPECT_NE(std::string::npos, taken.Message().find("\"" + key.name + "\"")) << taken.Message();
                continue;
            }
            const Json::Value& normalised = taken.Value();
            // What the command takes is either sent, or refused before sending with the host's
            // own check; what it sends is a value that "get" can answer again.
            if (qiro::host::ParameterTakes(parameter, normalised)) {
                const std::string type = property["type"].asString();
                EXPECT_TRUE(qiro::host::HasJsonType(normalised, type));
            } else {
                EXPECT_EQ(ValueKind::kInteger, key.kind) << "only bounds are left to the host's check";
            }
        }
    }
}

// A description with one key more and one key fewer than the module's: the command follows it.
TEST(SettingsRecordSchema, AKeyOfTheDescriptionIsEditedAsItsSchemaSays) {
    qiro::host::ApiDescription description = ModuleDescription();
    for (auto& api : description.apis) {
        auto& get = api.methods.at("get").answer["properties"];
        auto& set = api.methods.at("set").parameters;
        get["night_mode"] = J(R"({"type": "string", "enum": ["dark", "light"]})");
        set["night_mode"].types = {"string"};
        get["retries"] = J(R"({"type": "integer"})");
        set["retries"].types = {"integer"};
        set["retries"].minimum = 1;
        set["retries"].maximum = 9;
        set["orphan"].types = {"string"};
        get.removeMember("use_unix_default_perm");
    }
    const RecordSchema schema = SchemaOf(description);
    std::map<std::string, const qiro::host::settings::ScalarKey*> keys;
    for (const auto& key : schema.Scalars()) keys[key.name] = &key;
    ASSERT_TRUE(keys.count("night_mode"));
    EXPECT_EQ(ValueKind::kWord, keys["night_mode"]->kind);
    EXPECT_EQ((std::vector<std::string>{"dark", "light"}), keys["night_mode"]->words);
    ASSERT_TRUE(keys.count("retries"));
    EXPECT_EQ(ValueKind::kInteger, keys["retries"]->kind);
    EXPECT_EQ(Json::Value(1), keys["retries"]->minimum);
    EXPECT_EQ(Json::Value(9), keys["retries"]->maximum);
    EXPECT_FALSE(keys.count("use_unix_default_perm")) << "a key that \"get\" does not answer";
    EXPECT_EQ((std::vector<std::string>{"orphan", "use_unix_default_perm"}), schema.UnhandledSetParameters());
}

TEST(SettingsRecordSchema, RefusesAListItHasNoWordsFor) {
    qiro::host::ApiDescription description = ModuleDescription();
    for (auto& api : description.apis)
        api.methods.at("get").answer["properties"]["backup_privilege"] =
            J(R"({"type": "object", "properties": {"items": {"type": "array", "items": {"type": "object",
                  "properties": {"uid": {"type": "integer"}}}}}})");
    const qiro::host::Result<RecordSchema> schema = RecordSchema::FromDescription(description);
    EXPECT_FALSE(schema.Ok());
    EXPECT_NE(std::string::npos, schema.Message().find("\"backup_privilege\"")) << schema.Message();
}

}  // namespace
}  // namespace qiro::test
