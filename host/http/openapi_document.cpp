#include "host/http/openapi_document.h"

#include "appliance/standin.h"
#include "host/host_errors.h"
#include "host/http/http_errors.h"
#include "host/http/http_exchange.h"
#include "host/http/responses.h"

#include <set>
#include <string>

namespace qirohost {

namespace {

struct HostCode {
    int code;
    const char* meaning;
    int status;  // 0: the runner's code, whose status StatusForRunnerCode gives
};

// Every code the host answers over HTTP. 9001 and 9002 belong to the command line only.
const HostCode kHostCodes[] = {
    {kHostNoSuchApi, "no module's table names the API", 0},
    {kHostNoSuchVersion, "the API is served, but not in this version", 0},
    {kHostNoSuchMethod, "the API and version are served, but not this method", 0},
    {kHostModuleException, "an exception left the module's entry", 0},
    {kHostNoAnswer, "the module returned without answering", 0},
    {kHostApplianceUnusable, "the appliance's fault plan or root cannot be used", 0},
    {kHostParameterRefused, "a parameter's JSON type is not one the method takes; \"errors\" names each", 0},
    {kHostSettingsChanged, "the settings changed since the tag in If-Match was read", 0},
    {kHostHistoryUnusable, "the settings history or its lock cannot be used", 0},
    {kHostNoSuchHistoryEntry, "the history holds no entry of that id", 0},
    {kHttpMalformed, "a body or path the host cannot read, or a field of the wrong type", 400},
    {kHttpNotLoggedIn, "no session, or it has expired or ended", 401},
    {kHttpLoginRefused, "wrong user or password", 401},
    {kHttpBadToken, "the X-QIRO-Token header is missing or not the session's", 403},
    {kHttpNoSuchPath, "no endpoint at this path", 404},
    {kHttpWrongMethod, "the endpoint does not take this HTTP method", 405},
    {kHttpBodyTooLarge, "the body is over 1 MiB", 413},
    {kHttpTooManyLogins, "too many failed logins for the user or from the address", 429},
    {kHttpServerFailure, "the host's session store cannot be used", 500},
    {kHttpNotAdministrator, "an administrators-only endpoint, asked by another user", 403},
};

int StatusOf(const HostCode& code) { return code.status ? code.status : StatusForRunnerCode(code.code); }

Json::Value Ref(const std::string& schema) {
    Json::Value ref(Json::objectValue);
    ref["$ref"] = "#/components/schemas/" + schema;
    return ref;
}

Json::Value JsonContent(const Json::Value& schema) {
    Json::Value content(Json::objectValue);
    content["application/json"]["schema"] = schema;
    return content;
}

Json::Value Response(const std::string& description, const Json::Value& schema) {
    Json::Value response(Json::objectValue);
    response["description"] = description;
    response["content"] = JsonContent(schema);
    return response;
}

Json::Value Envelope(bool success) {
    Json::Value envelope(Json::objectValue);
    envelope["type"] = "object";
    envelope["required"].append("success");
    envelope["properties"]["success"]["const"] = success;
    return envelope;
}

// The refusals of one status, each code with what it means.
Json::Value Refusals(int status) {
    std::string description = "Refused by the host:";
    for (const HostCode& code : kHostCodes)
        if (StatusOf(code) == status) description += " " + std::to_string(code.code) + " (" + code.meaning + ");";
    description.back() = '.';
    return Response(description, Ref("HostRefusal"));
}

void AddRefusals(Json::Value* operation, std::initializer_list<int> statuses) {
    for (int status : statuses) (*operation)["responses"][std::to_string(status)] = Refusals(status);
}

Json::Value Security(std::initializer_list<const char*> schemes) {
    Json::Value requirement(Json::objectValue);
    for (const char* scheme : schemes) requirement[scheme] = Json::Value(Json::arrayValue);
    Json::Value security(Json::arrayValue);
    if (!requirement.empty()) security.append(requirement);
    return security;
}

Json::Value Operation(const char* id, const char* tag, const std::string& summary,
                      const std::string& description, const Json::Value& security) {
    Json::Value operation(Json::objectValue);
    operation["operationId"] = id;
    operation["tags"].append(tag);
    operation["summary"] = summary;
    operation["description"] = description;
    operation["security"] = security;
    return operation;
}

struct ServedMethod {
    std::string api;
    int version;
    std::string method;
    const DescribedApi* described;       // null without a description
    const MethodDescription* describedMethod;
};

const DescribedApi* FindDescribedApi(const LoadedModule& module, const std::string& api, int version) {
    const ApiDescription* description = module.Describes();
    if (!description) return nullptr;
    for (const DescribedApi& described : description->apis)
        if (described.api == api && described.version == version) return &described;
    return nullptr;
}

// Each API, version and method once, from the first module that serves it (as FindRoute).
std::vector<ServedMethod> ServedMethods(const std::vector<std::unique_ptr<LoadedModule>>& modules) {
    std::vector<ServedMethod> served;
    std::set<std::string> seen;
    for (const auto& module : modules) {
        for (const APITableEntry& row : module->Rows()) {
            if (!seen.insert(std::string(row.api) + "\n" + std::to_string(row.version) + "\n" + row.method).second)
                continue;
            const ApiDescription* description = module->Describes();
            served.push_back({row.api, row.version, row.method, FindDescribedApi(*module, row.api, row.version),
                              description ? description->Find(row.api, row.version, row.method) : nullptr});
        }
    }
    return served;
}

std::string SchemaName(const ServedMethod& served, const char* part) {
    return served.api + ".v" + std::to_string(served.version) + "." + served.method + "." + part;
}

Json::Value ParamsSchema(const ServedMethod& served) {
    Json::Value params(Json::objectValue);
    params["type"] = "object";
    if (!served.describedMethod) {
        params["description"] = "Not described by the module: passed to it unchecked.";
        return params;
    }
    params["description"] =
        "A parameter of a type not listed refuses the whole request with 9009 (HTTP 400) before the "
        "module runs; parameters not named here are passed to the module unchecked.";
    params["properties"] = Json::Value(Json::objectValue);
    for (const auto& [name, parameter] : served.describedMethod->parameters) {
        Json::Value schema = parameter.schema;
        // Elements are the module's to judge: any element, said in a form linters expect.
        for (const std::string& type : parameter.types)
            if (type == "array") schema["items"] = Json::Value(Json::objectValue);
        params["properties"][name] = schema;
    }
    return params;
}

Json::Value RequestSchema(const ServedMethod& served) {
    Json::Value request(Json::objectValue);
    request["type"] = "object";
    if (served.describedMethod && !served.describedMethod->summary.empty())
        request["description"] = served.describedMethod->summary;
    for (const char* key : {"api", "version", "method"}) request["required"].append(key);
    request["properties"]["api"]["const"] = served.api;
    request["properties"]["version"]["const"] = served.version;
    request["properties"]["method"]["const"] = served.method;
    request["properties"]["params"] = ParamsSchema(served);
    return request;
}

Json::Value AnswerSchema(const ServedMethod& served) {
    Json::Value answer = Envelope(true);
    answer["description"] = "\"" + served.method + "\" of " + served.api + " version " +
                            std::to_string(served.version) + " succeeded; \"data\" is left out when null.";
    answer["properties"]["data"] = served.describedMethod ? served.describedMethod->answer
                                                           : Json::Value(Json::objectValue);
    return answer;
}

// The module's own codes, from the descriptions.
Json::Value ModuleFailureSchema(const std::vector<ServedMethod>& served) {
    std::string codes = "The module's error code.";
    std::set<std::string> described;
    for (const ServedMethod& method : served) {
        if (!method.described || !described.insert(method.api + "\n" + std::to_string(method.version)).second)
            continue;
        codes += " " + method.api + " version " + std::to_string(method.version) + ":";
        for (const Json::Value& code : method.described->codes)
            codes += " " + std::to_string(code["code"].asInt()) + " (" + code["meaning"].asString() + ");";
    }
    Json::Value failure = Envelope(false);
    failure["description"] = "The module answered with an error; the request reached the module and the status is 200.";
    failure["required"].append("error");
    Json::Value& error = failure["properties"]["error"];
    error["type"] = "object";
    error["required"].append("code");
    error["properties"]["code"]["type"] = "integer";
    error["properties"]["code"]["description"] = codes;
    error["properties"]["errors"]["description"] = "The module's detail, left out when null.";
    return failure;
}

// The schemas and security schemes that do not depend on what is served.
constexpr const char* kFixedComponents = R"({
  "schemas": {
    "HostRefusal": {
      "type": "object", "required": ["success", "error"],
      "description": "The host answered itself; the module did not run, or failed (500).",
      "properties": {
        "success": {"const": false},
        "error": {"type": "object", "required": ["code"], "properties": {
          "code": {"$ref": "#/components/schemas/HostCode"},
          "errors": {"type": "array", "items": {"$ref": "#/components/schemas/RefusedParameter"},
                     "description": "With 9009 only: every refused parameter, in name order."}}}}},
    "RefusedParameter": {
      "type": "object", "required": ["name", "types"],
      "description": "A parameter the host refused, with the JSON types (and bounds) it takes.",
      "properties": {
        "name": {"type": "string"},
        "types": {"type": "array", "items": {"type": "string",
                  "enum": ["null", "boolean", "integer", "number", "string", "array", "object"]}},
        "minimum": {"type": "number"},
        "maximum": {"type": "number"}}},
    "Login": {
      "type": "object", "required": ["user", "password"],
      "properties": {"user": {"type": "string"}, "password": {"type": "string", "format": "password"}}},
    "Session": {
      "type": "object", "required": ["success", "data"],
      "properties": {
        "success": {"const": true},
        "data": {"type": "object", "required": ["user", "admin"], "properties": {
          "user": {"type": "string"},
          "admin": {"type": "boolean", "description": "The user is a member of the administrators group."},
          "token": {"type": "string", "description": "Only on login: the value of the token header that every entry and logout request of this session must carry."}}}}},
    "ServedApis": {
      "type": "object", "required": ["success", "data"],
      "properties": {
        "success": {"const": true},
        "data": {"type": "object", "required": ["apis"], "properties": {
          "apis": {"type": "array", "items": {"type": "object", "required": ["api", "version", "methods"],
            "properties": {"api": {"type": "string"}, "version": {"type": "integer"},
                           "methods": {"type": "array", "items": {"type": "string"}}}}}}}}}
  },
  "securitySchemes": {
    "session": {"type": "apiKey", "in": "cookie", "description": "The session cookie that a login sets."},
    "token": {"type": "apiKey", "in": "header", "description": "The token of the session's login; required with the cookie so that another site's page cannot call the API with the user's cookie."}
  }
})";

Json::Value HostCodeSchema() {
    Json::Value schema(Json::objectValue);
    schema["type"] = "integer";
    schema["description"] = "The host's own code; no module reports one of these.";
    for (const HostCode& code : kHostCodes) {
        Json::Value one(Json::objectValue);
        one["const"] = code.code;
        one["description"] = "HTTP " + std::to_string(StatusOf(code)) + ": " + code.meaning + ".";
        schema["oneOf"].append(one);
    }
    return schema;
}

Json::Value SessionPath() {
    Json::Value path(Json::objectValue);
    Json::Value login = Operation("logIn", "session", "Log in",
                                  "Starts a session: answers the token and sets the session cookie.", Security({}));
    login["requestBody"]["required"] = true;
    login["requestBody"]["content"] = JsonContent(Ref("Login"));
    login["responses"]["200"] = Response("Logged in.", Ref("Session"));
    login["responses"]["200"]["headers"]["Set-Cookie"]["description"] =
        std::string(kSessionCookie) + "=...; Path=/; HttpOnly; SameSite=Strict (and Secure under TLS)";
    login["responses"]["200"]["headers"]["Set-Cookie"]["schema"]["type"] = "string";
    AddRefusals(&login, {400, 401, 429, 500});
    path["post"] = login;

    Json::Value who = Operation("whoIsLoggedIn", "session", "Who is logged in",
                                "The session's user, without a new token.", Security({"session"}));
    who["responses"]["200"] = Response("The session's user.", Ref("Session"));
    AddRefusals(&who, {401, 500});
    path["get"] = who;

    Json::Value logout = Operation("logOut", "session", "Log out", "Ends the session on the server.",
                                   Security({"session", "token"}));
    logout["responses"]["200"] = Response("Logged out; the cookie is cleared.", Envelope(true));
    AddRefusals(&logout, {401, 403, 500});
    path["delete"] = logout;
    return path;
}

Json::Value EntryOperation(const std::vector<ServedMethod>& served) {
    Json::Value requests(Json::arrayValue), answers(Json::arrayValue);
    for (const ServedMethod& method : served) {
        requests.append(Ref(SchemaName(method, "Request")));
        answers.append(Ref(SchemaName(method, "Answer")));
    }
    answers.append(Ref("ModuleFailure"));
    Json::Value entry = Operation(
        "callEntry", "entry", "Call a method of a served API",
        "Runs one request through the module that serves the API, version and method, with the "
        "session's user as the login user.",
        Security({"session", "token"}));
    entry["requestBody"]["required"] = true;
    Json::Value body(Json::objectValue);
    if (requests.empty()) body["type"] = "object";
    else body["oneOf"] = requests;
    entry["requestBody"]["content"] = JsonContent(body);
    Json::Value answer(Json::objectValue);
    answer["anyOf"] = answers;
    entry["responses"]["200"] = Response("The request reached the module: its answer or its error.", answer);
    AddRefusals(&entry, {400, 401, 403, 404, 413, 500});
    return entry;
}

Json::Value InfoOperation() {
    Json::Value info = Operation("listApis", "host", "What is served",
                                 "The APIs, versions and methods that the loaded modules serve.",
                                 Security({"session"}));
    info["responses"]["200"] = Response("The served APIs.", Ref("ServedApis"));
    AddRefusals(&info, {401, 500});
    return info;
}

Json::Value AccountsOperation() {
    Json::Value accounts = Operation("listAccounts", "host", "Users and groups",
                                     "The appliance's users and groups with their ids and names, for "
                                     "administrators only.",
                                     Security({"session", "token"}));
    Json::Value account(Json::objectValue);
    account["type"] = "object";
    account["properties"]["name"]["type"] = "string";
    Json::Value user = account, group = account;
    user["properties"]["uid"]["type"] = "integer";
    group["properties"]["gid"]["type"] = "integer";
    Json::Value lists(Json::objectValue);
    lists["type"] = "object";
    lists["properties"]["users"]["type"] = "array";
    lists["properties"]["users"]["items"] = user;
    lists["properties"]["groups"]["type"] = "array";
    lists["properties"]["groups"]["items"] = group;
    Json::Value answer(Json::objectValue);
    answer["type"] = "object";
    answer["properties"]["success"]["const"] = true;
    answer["properties"]["data"] = lists;
    accounts["responses"]["200"] = Response("The users and groups.", answer);
    AddRefusals(&accounts, {401, 403, 500});
    return accounts;
}

Json::Value DocumentOperation() {
    Json::Value document = Operation("getOpenApiDocument", "host", "This document",
                                     "The OpenAPI document of the served API, built from the modules' descriptions.",
                                     Security({}));
    Json::Value schema(Json::objectValue);
    schema["type"] = "object";
    document["responses"]["200"] = Response("The OpenAPI 3.1 document.", schema);
    return document;
}

Json::Value Tag(const char* name, const char* description) {
    Json::Value tag(Json::objectValue);
    tag["name"] = name;
    tag["description"] = description;
    return tag;
}

Json::Value Info() {
    std::string table = "| Code | HTTP status | Meaning |\n|---|---|---|\n";
    for (const HostCode& code : kHostCodes)
        table += "| " + std::to_string(code.code) + " | " + std::to_string(StatusOf(code)) + " | " + code.meaning + " |\n";
    Json::Value info(Json::objectValue);
    info["title"] = "QIRO web API";
    info["version"] = "1";
    info["description"] =
        "Every answer is the envelope {\"success\": true, \"data\": DATA} or {\"success\": false, "
        "\"error\": {\"code\": CODE, \"errors\": DETAIL}}. A request that reaches a module answers "
        "HTTP 200 whatever the module's code; the host's own codes come with these statuses:\n\n" + table;
    info["contact"]["name"] = "The appliance's administrator";
    return info;
}

Json::Value Components(const std::vector<ServedMethod>& served) {
    Json::Value components;
    standin::ParseJsonText(kFixedComponents, &components);
    components["securitySchemes"]["session"]["name"] = kSessionCookie;
    components["securitySchemes"]["token"]["name"] = kTokenHeader;
    Json::Value& schemas = components["schemas"];
    schemas["HostCode"] = HostCodeSchema();
    schemas["ModuleFailure"] = ModuleFailureSchema(served);
    for (const ServedMethod& method : served) {
        schemas[SchemaName(method, "Request")] = RequestSchema(method);
        schemas[SchemaName(method, "Answer")] = AnswerSchema(method);
    }
    return components;
}

}  // namespace

Json::Value OpenApiDocument(const std::vector<std::unique_ptr<LoadedModule>>& modules) {
    const std::vector<ServedMethod> served = ServedMethods(modules);
    Json::Value document(Json::objectValue);
    document["openapi"] = "3.1.0";
    document["info"] = Info();
    document["servers"][0]["url"] = "/";
    document["servers"][0]["description"] = "The host that serves this document.";
    document["tags"].append(Tag("session", "Logging in and out."));
    document["tags"].append(Tag("entry", "The methods of the served APIs."));
    document["tags"].append(Tag("host", "What the host serves."));
    document["paths"]["/api/session"] = SessionPath();
    document["paths"]["/api/entry"]["post"] = EntryOperation(served);
    document["paths"]["/api/info"]["get"] = InfoOperation();
    document["paths"]["/api/accounts"]["get"] = AccountsOperation();
    document["paths"]["/api/openapi.json"]["get"] = DocumentOperation();
    document["components"] = Components(served);
    return document;
}

}  // namespace qirohost
