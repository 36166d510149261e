// The host's reading of a module's description and its check of request parameters.
#include "host/api_description.h"
#include "host/host_errors.h"
#include "host/parameter_check.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qiro::test {
namespace {

// Tests how a module's JSON description is parsed, how its types and bounds judge request
// parameters, and how a module loads with or without one. Parameter wraps a single schema in a
// small complete document, so ParameterTakes is tried on what the parser really produces. The
// tests after that give whole documents to ParseApiDescription and compare the refusals or the
// parsed result. The last one puts a copy of the module beside a description and goes through
// LoadedModule::Open and Serve.
qiro::host::ParameterDescription Parameter(const std::string& schema) {
    // The schema becomes the value of p in method m of API A, version 1, which is the path that
    // the return statement walks.
    Json::Value document = J(R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": )" +
                             schema + "}}}}]}");
    const qiro::host::Result<qiro::host::ApiDescription> description = qiro::host::ParseApiDescription(document);
    if (!description.Ok()) {
        // ASSERT and FAIL cannot be used in a function that returns a value, so the failure is
        // recorded and an empty description lets the caller go on.
        ADD_FAILURE() << description.Message();
        return {};
    }
    return description.Value().apis.at(0).methods.at("m").parameters.at("p");
}

// Schema and value are kept as JSON text, so a row shows exactly what is parsed, down to 2.0 as
// against 2.5.
struct TypeCase {
    const char* schema;
    const char* value;
    bool takes;
};

// Bounds are inclusive and tried at their edges: with a maximum of 2147483647 that number passes,
// while 2147483648 and 2147483647.5 fail. They hold for numbers only, so true passes the same
// schema. The largest values must not wrap or round: 18446744073709551615 taken as signed 64-bit
// would be -1, under the minimum of 0, and 9223372036854775807 and 9223372036854775808 become the
// same double.
TEST(ParameterCheck, TakesAValueOfOneOfItsTypesWithinItsBounds) {
    const TypeCase cases[] = {
        {R"({"type": "integer"})", "2.0", true},  // JSON Schema's integer: no fraction
        {R"({"type": "integer"})", "2.5", false},
        {R"({"type": "integer"})", "18446744073709551615", true},
        {R"({"type": "number"})", "true", false},  // a boolean is not a number
        {R"({"type": "boolean"})", "0", false},
        {R"({"type": ["null", "string"]})", "null", true},
        {R"({"type": ["null", "string"]})", "[]", false},
        {R"({"type": "object"})", "[]", false},
        {R"({"type": "array"})", "{}", false},
        {R"({"type": ["boolean", "number"], "minimum": -2147483648, "maximum": 2147483647})", "2147483647", true},
        {R"({"type": ["boolean", "number"], "minimum": -2147483648, "maximum": 2147483647})", "2147483648", false},
        {R"({"type": ["boolean", "number"], "minimum": -2147483648, "maximum": 2147483647})", "2147483647.5", false},
        {R"({"type": ["boolean", "number"], "minimum": -2147483648, "maximum": 2147483647})", "-2147483649", false},
        {R"({"type": ["boolean", "number"], "minimum": -2147483648, "maximum": 2147483647})", "true", true},
        {R"({"type": "number", "minimum": 0})", "18446744073709551615", true},
        {R"({"type": "number", "maximum": 9223372036854775807})", "9223372036854775808", false},
    };
    for (const TypeCase& c : cases)
        EXPECT_EQ(c.takes, qiro::host::ParameterTakes(Parameter(c.schema), J(c.value))) << c.schema << " " << c.value;
}

TEST(ParameterCheck, NamesEveryRefusedParameterAndPassesUndescribedOnes) {
    Json::Value document = J(R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {
        "flag": {"type": ["null", "boolean"]},
        "count": {"type": "number", "minimum": 0, "maximum": 9},
        "mixed": {"type": ["null", "boolean", "integer"], "minimum": 1},
        "text": {"type": "string"}}}}}]})");
    const qiro::host::Result<qiro::host::ApiDescription> parsed = qiro::host::ParseApiDescription(document);
    ASSERT_TRUE(parsed.Ok()) << parsed.Message();
    const qiro::host::ApiDescription& description = parsed.Value();
    // Find returns a pointer, null when the API, version or method does not match. It may be
    // dereferenced here because the document above describes m of A version 1.
    const qiro::host::MethodDescription& method = *description.Find("A", 1, "m");

    // "yes" is a text where null or a boolean is wanted, and 10 is one over the maximum of 9. "t"
    // fits its type, and other is not described, so neither may appear in the result.
    const Json::Value refused = qiro::host::RefusedParameters(method, J(R"({"flag": "yes", "count": 10, "text": "t", "other": {}})"));
    // The entries are in name order. Each repeats the types and bounds of its schema, so flag,
    // which has no bounds, carries neither minimum nor maximum.
    EXPECT_EQ(Text(J(R"([{"name": "count", "message": "takes a number from 0 to 9", "types": ["number"], "minimum": 0, "maximum": 9},
                         {"name": "flag", "message": "takes null or a boolean", "types": ["null", "boolean"]}])")),
              Text(refused));
    EXPECT_EQ("count takes a number from 0 to 9; flag takes null or a boolean", qiro::host::RefusalMessage(refused));
    // Null is one of flag's types and 9 is the maximum itself. Leaving text out is no refusal
    // either: only parameters that the request gives are judged.
    EXPECT_TRUE(qiro::host::RefusedParameters(method, J(R"({"flag": null, "count": 9, "other": [1]})")).empty());
    // Where other types are taken too, the bound is put in brackets as one on numbers. 0 is a
    // whole number but lies under the minimum of 1.
    EXPECT_EQ("mixed takes null, a boolean or a whole number (numbers of at least 1)",
              qiro::host::RefusalMessage(qiro::host::RefusedParameters(method, J(R"({"mixed": 0})"))));
    EXPECT_EQ(nullptr, description.Find("A", 2, "m"));
    EXPECT_EQ(nullptr, description.Find("A", 1, "n"));
}

// Each row breaks one rule in a small document and gives a part of the message to expect. An
// unknown member such as "paramters" is refused rather than passed over, because the limits under
// it would otherwise go unchecked without notice. A default must pass its own parameter's check,
// so 10 with a maximum of 9 is refused.
TEST(ApiDescriptionReading, RefusesADescriptionTheCheckCouldMisread) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([])", "not a JSON object"},
        {R"({"apis": []})", "at least one API"},
        {R"({"apis": [{"api": "A", "version": "1", "methods": {"m": {}}}]})", "\"version\" (integer)"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {}}]})", "at least one method"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"paramters": {}}}}]})", "unknown member \"paramters\""},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {}}}}}]})", "no \"type\""},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "int"}}}}}]})", "\"int\" is not a JSON type"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": []}}}}}]})", "a list of them"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": ["string", 5]}}}}}]})", "a list of them"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": [null, "number"]}}}}}]})", "a list of them"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": ["null", ["string"]]}}}}}]})", "a list of them"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "string", "pattern": "x"}}}}}]})", "unknown member \"pattern\""},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "number", "maximum": "9"}}}}}]})", "\"maximum\" is not a number"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "boolean", "default": "no"}}}}}]})", "\"default\" is not a value"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "number", "maximum": 9, "default": 10}}}}}]})", "\"default\" is not a value"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "string", "x-configuration-key": 7}}}}}]})", "\"x-configuration-key\" is not a string"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"parameters": {"p": {"type": "string", "x-configuration-key": ""}}}}}]})", "\"x-configuration-key\" is empty"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"configuration_keys": ["k"], "parameters": {"p": {"type": "string", "x-configuration-key": "q"}}}}}]})", "lacks the parameters' key \"q\""},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"answer": true}}}]})", "not a JSON Schema object"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"answer": {"type": "object", "properties": {"t": {"type": "string", "x-max-bytes": -1}}}}}}]})", "\"x-max-bytes\" is not a whole number"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"answer": {"type": "object", "properties": {"t": {"type": "string", "x-max-bytes": "9"}}}}}}]})", "\"x-max-bytes\" is not a whole number"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"answer": {"type": "object", "properties": {"t": {"type": "integer", "x-max-bytes": 9}}}}}}]})", "property t: \"x-max-bytes\" bounds a text only"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"configuration_keys": "k"}}}]})", "\"configuration_keys\" is not a list"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"configuration_keys": ["k", 7]}}}]})", "not a key"},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {"configuration_keys": [""]}}}]})", "not a key"},
        {R"({"apis": [{"api": "A", "version": 1, "codes": [{"code": "7"}], "methods": {"m": {}}}]})", "\"codes\""},
        {R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {}}}, {"api": "A", "version": 1, "methods": {"n": {}}}]})", "described twice"},
    };
    // The checks do not end the loop, so one run shows every row that fails, each with its
    // document.
    for (const auto& [text, message] : cases) {
        const qiro::host::Result<qiro::host::ApiDescription> parsed = qiro::host::ParseApiDescription(J(text));
        EXPECT_FALSE(parsed.Ok()) << text;
        EXPECT_NE(std::string::npos, parsed.Message().find(message)) << text << " -> " << parsed.Message();
    }
}

// A modules folder holding a copy of the settings module and, when given, a description.
class ModulesFolder {
public:
    explicit ModulesFolder(const std::string& description) {
        // The description is looked for beside the module, so the module is copied to a folder of
        // its own, where each case can have a different one.
        std::filesystem::copy_file(QIRO_MODULE_PATH, ModulePath());
        // An empty text means that there is no description file, which is a different case from an
        // empty file.
        if (!description.empty()) WriteFile(folder_ / "QIRO.Vostrel.Settings.json", description);
    }
    // Must keep the same base name as the .json written above, or the description would not be
    // found for this module.
    std::string ModulePath() const { return folder_ / "QIRO.Vostrel.Settings.so"; }

private:
    Scratch folder_;
};

// The record's "required" is written by the reader when the answer leaves it out: every
// property but the optional ones. A list the answer gives is kept as it is.
TEST(ApiDescriptionReading, RequiresEveryPropertyOfAnAnswerThatListsNone) {
    // The written list is in name order, so b before a still gives a, b. In the second row a is
    // optional, which leaves b. In the third the given list stays although b is not marked
    // optional. The last answer has no properties, and no list is made for it.
    const struct {
        const char* answer;
        const char* required;  // null: no "required" member
    } cases[] = {
        {R"({"type": "object", "properties": {"b": {"type": "boolean"}, "a": {"type": "string"}}})", R"(["a", "b"])"},
        {R"({"type": "object", "properties": {"a": {"type": "string", "x-optional": true}, "b": {"type": "boolean"}}})", R"(["b"])"},
        {R"({"type": "object", "required": ["a"], "properties": {"a": {"type": "string"}, "b": {"type": "boolean"}}})", R"(["a"])"},
        {R"({"type": "null"})", nullptr},
    };
    for (const auto& c : cases) {
        Json::Value document = J(R"({"apis": [{"api": "A", "version": 1, "methods": {"m": {}}}]})");
        document["apis"][0]["methods"]["m"]["answer"] = J(c.answer);
        const qiro::host::Result<qiro::host::ApiDescription> parsed = qiro::host::ParseApiDescription(document);
        ASSERT_TRUE(parsed.Ok()) << parsed.Message();
        // Through a const reference a lookup of a missing member gives null and adds nothing, so
        // reading the answer cannot change what isMember reports.
        const Json::Value& answer = parsed.Value().apis[0].methods.at("m").answer;
        if (c.required) EXPECT_EQ(Text(J(c.required)), Text(answer["required"])) << c.answer;
        else EXPECT_FALSE(answer.isMember("required")) << c.answer;
        // The reader may add "required", but it must not add "properties" to an answer that had
        // none, such as the null one.
        EXPECT_EQ(answer.isMember("properties"), J(c.answer).isMember("properties")) << c.answer;
    }
}

// Covers a description that is absent, good, not JSON, or for version 2 of the API, which the
// module does not serve. For a module that loads, one set with the number 1 for a boolean shows
// whether the check ran: without a description the module itself answers 0, and with one the host
// refuses the parameter.
TEST(ModuleLoading, ReadsTheDescriptionBesideTheModuleAndRefusesOneOfAnotherModule) {
    const std::string flagOnly =
        R"({"apis": [{"api": "QIRO.Vostrel.Settings", "version": 1, "methods": {"set": {"parameters": {
            "use_unix_default_perm": {"type": "boolean"}}}}}]})";
    // Where loads is false the loop goes on before answer is used, so the 0 in those rows says
    // nothing.
    struct Case {
        const char* label;
        std::string description;
        bool loads;
        int answer;  // of a "set" with "use_unix_default_perm": 1, when loaded
    } cases[] = {
        {"no description: served as before", "", true, 0},
        {"a description: checked", flagOnly, true, qiro::host::kHostParameterRefused},
        {"not JSON", "{", false, 0},
        {"a method the table does not serve",
         R"({"apis": [{"api": "QIRO.Vostrel.Settings", "version": 2, "methods": {"set": {}}}]})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the modules, so the loaded module is destroyed before the folder that
        // holds its file.
        ModulesFolder folder(c.description);
        std::vector<std::unique_ptr<qiro::host::LoadedModule>> modules;
        auto module = qiro::host::LoadedModule::Open(folder.ModulePath());
        const std::string error = module.Message();
        // Serve takes a list of modules, so the one opened here is moved into a vector; if that
        // stays empty, the load failed.
        if (module.Ok()) modules.push_back(std::move(module.Value()));
        ASSERT_EQ(c.loads, !modules.empty()) << error;
        if (!c.loads) {
            // The error has to name the description file, since the module beside it is the same
            // in every row and not the cause.
            EXPECT_NE(std::string::npos, error.find("QIRO.Vostrel.Settings.json")) << error;
            continue;
        }
        TempAppliance appliance(BaseState());
        const qiro::host::Request request =
            qiro::fixture::SettingsRequest("admin", "set", J(R"({"use_unix_default_perm": 1})"));
        EXPECT_EQ(c.answer, Serve(request, Json::Value(Json::arrayValue), &modules).answer.code);
    }
}

}  // namespace
}  // namespace qiro::test
