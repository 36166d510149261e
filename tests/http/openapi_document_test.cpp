// GET /api/openapi.json: an OpenAPI 3.1 document of what is served, built from the modules'
// descriptions, that the OpenAPI linter passes without a finding; and a module without a
// description, served unchecked as before.
#include "host/api_description.h"
#include "host/host_errors.h"
#include "host/http/endpoints.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qiro::test {
namespace {

// Checks GET /api/openapi.json against three independent witnesses: an external linter run through
// node, the description read straight from the module's path, and the module's own behaviour over
// /api/entry. Each test starts its own served appliance and fetches the document from it, so the
// tests share nothing but these path constants and the small helpers. The last test serves a
// module copied to a folder of its own, to show what the document and the calls look like without
// a description.
const std::string kLinter = std::string(QIRO_SOURCE_DIR) + "/tests/browser/lint-openapi.mjs";
const std::string kLinterLibrary = std::string(QIRO_SOURCE_DIR) + "/tests/browser/node_modules/@redocly/openapi-core";
const std::string kRules = std::string(QIRO_SOURCE_DIR) + "/tests/http/openapi.redocly.yaml";

struct ShellRun {
    // Stays -1 when the pipe cannot be opened or the shell is ended by a signal, so neither can
    // pass for an exit status of 0.
    int status = -1;
    std::string output;  // standard output and error together
};

// Reads to the end of the output before pclose, so the command is never cut off by a closed pipe.
// The redirection is appended to the text and so binds to the last command in it: pass one simple
// command.
ShellRun Shell(const std::string& command) {
    ShellRun run;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t length;
        while ((length = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, length);
        const int status = pclose(pipe);
        // pclose returns a wait status, not the exit code: an exit with 1 arrives as 256 on Linux
        // and is unpacked to 1 here.
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    return run;
}

// Keeps spaces and shell characters in a path literal. The text must hold no single quote itself,
// as that would end the quoting.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST(ServedApiDocument, IsOpenApiThatTheLinterPassesWithoutAFinding) {
    // A shell that cannot find node exits with 127, so a missing program skips the test, while a
    // missing linter library below fails it.
    if (Shell("node --version").status != 0) GTEST_SKIP() << "node is missing: the OpenAPI linter cannot run";
    ASSERT_TRUE(std::filesystem::exists(kLinterLibrary))
        << "the linter is not installed: run `npm ci` in tests/browser (./dev test does)";
    ServedAppliance served;
    Client anyone(served.Url());  // the document needs no login
    Reply reply = anyone.Send("GET", "/api/openapi.json");
    ASSERT_EQ(200, reply.status) << reply.body;
    EXPECT_EQ("3.1.0", reply.json["openapi"].asString());

    Scratch scratch;
    WriteFile(scratch / "openapi.json", reply.body);
    ShellRun lint = Shell("node " + Quoted(kLinter) + " " + Quoted(kRules) + " " + Quoted(scratch / "openapi.json"));
    EXPECT_EQ(0, lint.status) << lint.output;
    // Asked for besides the status, so that a run that exits 0 without reporting this result fails
    // too.
    EXPECT_NE(std::string::npos, lint.output.find("No problems")) << lint.output;
}

TEST(ServedApiDocument, DescribesEachMethodFromTheDescriptionAndTheHostsRefusals) {
    ServedAppliance served;
    Client anyone(served.Url());
    const Json::Value document = anyone.Send("GET", "/api/openapi.json").json;
    const qiro::host::Result<std::optional<qiro::host::ApiDescription>> read =
        qiro::host::ReadApiDescription(qiro::host::DescriptionPathFor(QIRO_MODULE_PATH));
    ASSERT_TRUE(read.Ok()) << read.Message();
    ASSERT_TRUE(read.Value().has_value()) << "the module has its description";
    const qiro::host::ApiDescription& description = *read.Value();

    // Reading an absent member of a const Json::Value yields null and adds nothing, so a schema
    // missing from the document shows up as a failed comparison below.
    const Json::Value& schemas = document["components"]["schemas"];
    for (const auto& [method, described] : description.apis.at(0).methods) {
        SCOPED_TRACE(method);
        const Json::Value& request = schemas["QIRO.Vostrel.Settings.v1." + method + ".Request"];
        EXPECT_EQ(method, request["properties"]["method"]["const"].asString());
        const Json::Value& params = request["properties"]["params"]["properties"];
        // The equal count catches a parameter that only the document has; the loop over names
        // would not notice it.
        EXPECT_EQ(described.parameters.size(), params.size());
        for (const auto& [name, parameter] : described.parameters)
            EXPECT_EQ(Text(parameter.schema["type"]), Text(params[name]["type"])) << name;
        EXPECT_EQ(Text(described.answer),
                  Text(schemas["QIRO.Vostrel.Settings.v1." + method + ".Answer"]["properties"]["data"]));
    }
    EXPECT_EQ("X-QIRO-Token", document["components"]["securitySchemes"]["token"]["name"].asString());
    const Json::Value& entry = document["paths"]["/api/entry"]["post"];
    EXPECT_NE(std::string::npos, entry["responses"]["400"]["description"].asString().find("9009"));
    EXPECT_NE(std::string::npos, entry["responses"]["500"]["description"].asString().find("9006"));
    for (const qiro::host::Endpoint& row : qiro::host::Endpoints())
        EXPECT_TRUE(document["paths"].isMember(row.path)) << row.path;
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The plan's bound is said once in bytes: the document's "x-max-bytes" (and "maxLength") is
// what the module keeps, whole characters only.
TEST(ServedApiDocument, ThePlansBoundInTheDocumentIsWhatTheModuleKeeps) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const Json::Value document = admin.Send("GET", "/api/openapi.json").json;
    const Json::Value& plan = document["components"]["schemas"]["QIRO.Vostrel.Settings.v1.get.Answer"]
                                      ["properties"]["data"]["properties"]["schedule_plan"];
    // Checked before the conversion, so that a missing or non-numeric bound stops the test here
    // with the schema printed.
    ASSERT_TRUE(plan["x-max-bytes"].isUInt()) << Text(plan);
    const size_t bound = plan["x-max-bytes"].asUInt();
    // The last case repeats the two-byte character bound / 2 - 1 times; with a bound below 2 that
    // unsigned subtraction would wrap round.
    ASSERT_GE(bound, 2u);
    EXPECT_EQ(bound, plan["maxLength"].asUInt());
    EXPECT_NE(std::string::npos, plan["description"].asString().find(std::to_string(bound) + " bytes"));

    const std::string e = "\xC3\xA9";  // "é", two bytes
    // For a bound of 255 this gives "a" and 127 two-byte characters, 1 + 254 = 255 bytes; for 256
    // it stays empty and 128 characters fill it.
    const std::string odd = bound % 2 ? "a" : "";  // with it, the é's fill the bound exactly
    const std::string whole = odd + Repeated(e, bound / 2);
    const struct {
        std::string sent, kept;
    } cases[] = {
        {std::string(bound, 'p'), std::string(bound, 'p')},
        {std::string(bound + 1, 'p'), std::string(bound, 'p')},
        {whole, whole},
        {whole + "p", whole},
        {odd + "p" + Repeated(e, bound / 2), odd + "p" + Repeated(e, bound / 2 - 1)},  // no half é
    };
    // A plan over the bound is still answered with 200 and shortened, so only reading it back
    // shows what was kept. In the last case, with a bound of 255, "ap" and 127 two-byte characters
    // make 256 bytes; cutting at 255 would split the last one, so 126 remain and 254 bytes are
    // kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.size());
        Json::Value params(Json::objectValue);
        params["schedule_plan"] = c.sent;
        ASSERT_EQ(200, admin.Entry("set", params).status);
        const std::string kept = admin.Entry("get").json["data"]["schedule_plan"].asString();
        EXPECT_EQ(c.kept, kept);
        EXPECT_LE(kept.size(), bound);
    }
}

TEST(ServedApiDocument, AModuleWithoutADescriptionIsServedUncheckedAsBefore) {
    // Declared before the server, so it is destroyed after it and the module's folder outlasts the
    // process serving from it.
    Scratch scratch;
    std::filesystem::create_directory(scratch / "modules");
    std::filesystem::copy_file(QIRO_MODULE_PATH, scratch / "modules/QIRO.Vostrel.Settings.so");
    ServedAppliance served({"--modules", scratch / "modules"});
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);

    // The module's conversion throws: the host's 500, and the worker goes on.
    Reply raised = admin.Entry("set", ParseJson(R"({"transfer_log_enable": "yes"})"));
    EXPECT_EQ(500, raised.status);
    EXPECT_EQ(qiro::host::kHostModuleException, raised.json["error"]["code"].asInt());
    EXPECT_TRUE(admin.Entry("get").json["success"].asBool());

    const Json::Value document = admin.Send("GET", "/api/openapi.json").json;
    const Json::Value& params =
        document["components"]["schemas"]["QIRO.Vostrel.Settings.v1.set.Request"]["properties"]["params"];
    EXPECT_FALSE(params.isMember("properties"));
    // Also proves that the params schema is there at all: an absent one would pass the check
    // above, but its empty description fails here.
    EXPECT_NE(std::string::npos, params["description"].asString().find("unchecked"));
}

}  // namespace
}  // namespace qiro::test
