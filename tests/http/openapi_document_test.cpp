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

namespace qirotest {
namespace {

const std::string kLinter = std::string(QIRO_SOURCE_DIR) + "/tests/browser/lint-openapi.mjs";
const std::string kLinterLibrary = std::string(QIRO_SOURCE_DIR) + "/tests/browser/node_modules/@redocly/openapi-core";
const std::string kRules = std::string(QIRO_SOURCE_DIR) + "/tests/http/openapi.redocly.yaml";

struct ShellRun {
    int status = -1;
    std::string output;  // standard output and error together
};

ShellRun Shell(const std::string& command) {
    ShellRun run;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t length;
        while ((length = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, length);
        const int status = pclose(pipe);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    return run;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST(ServedApiDocument, IsOpenApiThatTheLinterPassesWithoutAFinding) {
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
    EXPECT_NE(std::string::npos, lint.output.find("No problems")) << lint.output;
}

TEST(ServedApiDocument, DescribesEachMethodFromTheDescriptionAndTheHostsRefusals) {
    ServedAppliance served;
    Client anyone(served.Url());
    const Json::Value document = anyone.Send("GET", "/api/openapi.json").json;
    const qirohost::Result<std::optional<qirohost::ApiDescription>> read =
        qirohost::ReadApiDescription(qirohost::DescriptionPathFor(QIRO_MODULE_PATH));
    ASSERT_TRUE(read.Ok()) << read.Message();
    ASSERT_TRUE(read.Value().has_value()) << "the module has its description";
    const qirohost::ApiDescription& description = *read.Value();

    const Json::Value& schemas = document["components"]["schemas"];
    for (const auto& [method, described] : description.apis.at(0).methods) {
        SCOPED_TRACE(method);
        const Json::Value& request = schemas["QIRO.Vostrel.Settings.v1." + method + ".Request"];
        EXPECT_EQ(method, request["properties"]["method"]["const"].asString());
        const Json::Value& params = request["properties"]["params"]["properties"];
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
    for (const qirohost::Endpoint& row : qirohost::Endpoints())
        EXPECT_TRUE(document["paths"].isMember(row.path)) << row.path;
}

TEST(ServedApiDocument, AModuleWithoutADescriptionIsServedUncheckedAsBefore) {
    Scratch scratch;
    std::filesystem::create_directory(scratch / "modules");
    std::filesystem::copy_file(QIRO_MODULE_PATH, scratch / "modules/QIRO.Vostrel.Settings.so");
    ServedAppliance served({"--modules", scratch / "modules"});
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);

    // The module's conversion throws: the host's 500, and the worker goes on.
    Reply raised = admin.Entry("set", ParseJson(R"({"transfer_log_enable": "yes"})"));
    EXPECT_EQ(500, raised.status);
    EXPECT_EQ(qirohost::kHostModuleException, raised.json["error"]["code"].asInt());
    EXPECT_TRUE(admin.Entry("get").json["success"].asBool());

    const Json::Value document = admin.Send("GET", "/api/openapi.json").json;
    const Json::Value& params =
        document["components"]["schemas"]["QIRO.Vostrel.Settings.v1.set.Request"]["properties"]["params"];
    EXPECT_FALSE(params.isMember("properties"));
    EXPECT_NE(std::string::npos, params["description"].asString().find("unchecked"));
}

}  // namespace
}  // namespace qirotest
