/*
 * Builds the OpenAPI description of the web API from two sources: the endpoint table gives the
 * paths and operations, and the loaded modules give the schemas of the methods they serve.
 * OpenApiDocument collects the served methods once and hands that one list to Components, so that
 * the references in the entry's request and answer name the schemas made there. References are
 * plain text that nothing here resolves, so a name has to be spelled alike where it is used and
 * where it is defined. Much of the building relies on JsonCpp's operator[] creating a missing
 * member, which is why members are tested with isMember where they must not appear by accident.
 */
#include "host/http/openapi_document.h"

#include "common/json_text.h"
#include "host/host_codes.h"
#include "host/http/answer_compression.h"
#include "host/http/endpoints.h"
#include "host/http/http_exchange.h"
#include "host/http/settings_schemas.h"

#include <set>
#include <string>

namespace qiro::host {

namespace {

// Does not check that the schema exists; Components has to add one under the same name.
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

// The fixed value of "success" is what tells a good answer from a failure. Callers add "data" or
// "error" to the envelope themselves.
Json::Value Envelope(bool success) {
    Json::Value envelope(Json::objectValue);
    envelope["type"] = "object";
    envelope["required"].append("success");
    envelope["properties"]["success"]["const"] = success;
    return envelope;
}

// The refusals of one status among `codes`, each code with what it means.
Json::Value Refusals(int status, const std::vector<int>& codes) {
    // A code is listed only under its own HTTP status, and one that the host's table does not hold
    // is passed over. For status 400, code 9009 adds " 9009 (its meaning)".
    std::string description = "Refused by the host:";
    for (int code : codes) {
        const HostCode* row = FindHostCode(code);
        if (row && row->httpStatus == status) description += " " + std::to_string(code) + " (" + row->meaning + ")";
    }
    return Response(description, Ref("HostRefusal"));
}

// Both schemes go into one requirement object because OpenAPI reads the members of one object as
// all needed, but separate array entries as alternatives. A rule that needs neither gives an empty
// list, which means that no login is asked for. The names have to match those under
// securitySchemes.
Json::Value Security(AuthRule rule) {
    Json::Value requirement(Json::objectValue);
    if (NeedsSession(rule)) requirement["session"] = Json::Value(Json::arrayValue);
    if (NeedsToken(rule)) requirement["token"] = Json::Value(Json::arrayValue);
    Json::Value security(Json::arrayValue);
    if (!requirement.empty()) security.append(requirement);
    return security;
}

std::string Lowered(const char* method) {
    std::string lowered(method);
    // Expects uppercase ASCII letters and nothing else: 'G' becomes 'g', while any other character
    // would be shifted as well. OpenAPI wants its method keys in lower case.
    for (char& c : lowered) c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

Json::Value Answer200(const Endpoint& endpoint) {
    Json::Value answer(Json::objectValue);
    answer["description"] = endpoint.answerDescription;
    // An answer without a schema name is not described as JSON but as a plain string of the row's
    // own content type.
    if (endpoint.answer.name) {
        answer["content"] = JsonContent(Ref(endpoint.answer.name));
    } else {
        answer["content"][endpoint.answerType]["schema"]["type"] = "string";
    }
    if (endpoint.setsCookie) {
        Json::Value& cookie = answer["headers"]["Set-Cookie"];
        cookie["description"] = std::string(kSessionCookie) +
                                "=...; Path=/; HttpOnly; SameSite=Strict (and Secure under TLS); "
                                "Max-Age=0 when it is cleared";
        cookie["schema"]["type"] = "string";
    }
    return answer;
}

Json::Value ParameterOf(const ParameterNote& note) {
    Json::Value parameter(Json::objectValue);
    parameter["name"] = note.name;
    parameter["in"] = note.in;
    // These parameters may be left out, unlike those in the path, which Operation marks as
    // required.
    parameter["required"] = false;
    parameter["description"] = note.description;
    // The note keeps its schema as JSON text. Parsing it puts an object into the document, where a
    // plain assignment would put a quoted string.
    qiro::common::ParseJsonText(note.schema, &parameter["schema"]);
    return parameter;
}

// The row's headers on each of its answers that carries them.
void AddHeaders(const Endpoint& endpoint, Json::Value* responses) {
    for (const HeaderNote& note : endpoint.headers)
        for (int status : note.statuses) {
            // Skips a status that the operation does not answer with. Indexing it would create a
            // response that has headers but lacks the description that OpenAPI requires.
            if (!responses->isMember(std::to_string(status))) continue;
            Json::Value& header = (*responses)[std::to_string(status)]["headers"][note.name];
            header["description"] = note.description;
            header["schema"]["type"] = "string";
        }
}

// Every JSON answer may be compressed: Vary always, Content-Encoding when it was.
void AddCodingHeaders(Json::Value* responses) {
    // getMemberNames returns a list of its own, so the responses can be changed while the loop
    // runs.
    for (const std::string& status : responses->getMemberNames()) {
        Json::Value& response = (*responses)[status];
        // Tests for "content" before indexing it, which would otherwise create it. Answers without
        // a body, such as 304, and those in other types, such as the HTML of 431, get no coding
        // headers.
        if (!response.isMember("content") || !response["content"].isMember("application/json")) continue;
        response["headers"]["Vary"]["description"] = "Accept-Encoding: the answer may be gzip-compressed.";
        response["headers"]["Vary"]["schema"]["type"] = "string";
        response["headers"]["Content-Encoding"]["description"] =
            "gzip, when the client takes gzip and the body is over " + std::to_string(kCompressAboveBytes) + " bytes.";
        response["headers"]["Content-Encoding"]["schema"]["const"] = "gzip";
    }
}

// One row of the endpoint table as an operation: its rule, body, answer and every refusal.
Json::Value Operation(const Endpoint& endpoint) {
    Json::Value operation(Json::objectValue);
    operation["operationId"] = endpoint.operationId;
    operation["tags"].append(endpoint.tag);
    operation["summary"] = endpoint.summary;
    operation["description"] = std::string(endpoint.description) + " Who may call it: " +
                               AuthRuleName(endpoint.auth) + ".";
    operation["security"] = Security(endpoint.auth);
    for (const std::string& name : PathParameters(endpoint)) {
        Json::Value parameter(Json::objectValue);
        parameter["name"] = name;
        parameter["in"] = "path";
        // OpenAPI requires this to be true for a parameter in the path.
        parameter["required"] = true;
        parameter["schema"]["type"] = "string";
        operation["parameters"].append(parameter);
    }
    for (const ParameterNote& note : endpoint.parameters) operation["parameters"].append(ParameterOf(note));
    // A row without a request schema takes no body, so the operation gets no requestBody at all.
    if (endpoint.request.name) {
        operation["requestBody"]["required"] = true;
        operation["requestBody"]["content"] = JsonContent(Ref(endpoint.request.name));
    }
    operation["responses"]["200"] = Answer200(endpoint);
    // The codes are fetched once for the whole row, and Refusals picks out those of each status in
    // turn.
    const std::vector<int> codes = RefusalCodes(endpoint);
    for (int status : RefusalStatuses(endpoint)) {
        Json::Value refusal = Refusals(status, codes);
        // A 405 answer has to carry an Allow header, so it is described here for each row that may
        // give one.
        if (status == 405) {
            refusal["description"] = "Another HTTP method on this path. " + refusal["description"].asString();
            refusal["headers"]["Allow"]["description"] = "The methods that the path takes.";
            refusal["headers"]["Allow"]["schema"]["type"] = "string";
        }
        operation["responses"][std::to_string(status)] = refusal;
    }
    // The HTTP library answers this itself, before the host sees the request.
    operation["responses"]["431"]["description"] =
        "The request's header is over what the server keeps for one (answered by the HTTP library, in HTML).";
    operation["responses"]["431"]["content"]["text/html"]["schema"]["type"] = "string";
    if (endpoint.notModified)
        operation["responses"]["304"]["description"] = "Not modified: If-None-Match named this copy's ETag; no body.";
    // Both steps change responses that are already there, so they have to follow the last one
    // added, the 304 included.
    AddHeaders(endpoint, &operation["responses"]);
    AddCodingHeaders(&operation["responses"]);
    return operation;
}

// HEAD is GET without the body: the same statuses and headers, no content.
Json::Value HeadOperation(const Json::Value& get) {
    // Works on a copy of the finished GET operation, so it has to be made after Operation has
    // filled in every response and header.
    Json::Value head = get;
    // Operation ids have to be unique in the document, so HEAD cannot keep the one of GET.
    head["operationId"] = get["operationId"].asString() + "Head";
    head["summary"] = get["summary"].asString() + " (headers only)";
    head["description"] = "As GET, without the body. " + get["description"].asString();
    // Removes the bodies only; the headers stay, since HEAD answers with those of GET.
    for (const std::string& status : head["responses"].getMemberNames()) head["responses"][status].removeMember("content");
    return head;
}

// One method that the entry can call, with pointers to what its module says about it. The pointers
// are borrowed from the module's description and must not outlive it. The two are looked up
// separately, so an API may be described while one of its methods is not, and each needs its own
// null test.
struct ServedMethod {
    std::string api;
    int version;
    std::string method;
    // Source of the API's error codes; shared by the methods of one API and version.
    const DescribedApi* described;       // null without a description
    // Source of the parameters, the summary and the answer's schema; null when the module does not
    // describe this method.
    const MethodDescription* describedMethod;
};

// Both the name and the version have to match, so a description of version 1 says nothing about
// version 2.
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
            // The newlines keep the parts of the key distinct: without them version 1 with method
            // "1x" and version 11 with method "x" would both end in "11x". When the key was
            // already seen, insert reports false and the later module's row is skipped.
            if (!seen.insert(std::string(row.api) + "\n" + std::to_string(row.version) + "\n" + row.method).second)
                continue;
            // The description comes from the module that won the row, so the document cannot mix
            // one module's method with another's description.
            const ApiDescription* description = module->Describes();
            served.push_back({row.api, row.version, row.method, FindDescribedApi(*module, row.api, row.version),
                              description ? description->Find(row.api, row.version, row.method) : nullptr});
        }
    }
    return served;
}

// For an API "Net.Time", version 2, method "get" and part "Request" this gives
// "Net.Time.v2.get.Request". The definition and the references both take their names from here, so
// a change of form stays consistent.
std::string SchemaName(const ServedMethod& served, const char* part) {
    return served.api + ".v" + std::to_string(served.version) + "." + served.method + "." + part;
}

Json::Value ParamsSchema(const ServedMethod& served) {
    Json::Value params(Json::objectValue);
    params["type"] = "object";
    // A method without a description still gets a schema, an object with free members, so that it
    // appears among the entry's requests.
    if (!served.describedMethod) {
        params["description"] = "Not described by the module: passed to it unchecked.";
        return params;
    }
    params["description"] =
        "A parameter of a type not listed refuses the whole request with 9009 (HTTP 400) before the "
        "module runs; parameters not named here are passed to the module unchecked.";
    params["properties"] = ParameterProperties(*served.describedMethod);
    return params;
}

Json::Value RequestSchema(const ServedMethod& served) {
    Json::Value request(Json::objectValue);
    request["type"] = "object";
    if (served.describedMethod && !served.describedMethod->summary.empty())
        request["description"] = served.describedMethod->summary;
    for (const char* key : {"api", "version", "method"}) request["required"].append(key);
    // The three constants together name one method. As ServedMethods lists each such triple once,
    // a body fits at most one branch of the entry's oneOf. "params" is not among the required
    // keys, so a request may leave it out.
    request["properties"]["api"]["const"] = served.api;
    request["properties"]["version"]["const"] = served.version;
    request["properties"]["method"]["const"] = served.method;
    request["properties"]["params"] = ParamsSchema(served);
    return request;
}

// Whether a schema lets null through: its "type" names null, or it names no type at all.
bool MayBeNull(const Json::Value& schema) {
    // The schema is const here, so looking up a missing "type" gives a null value and adds
    // nothing. "string" answers false, a list of "string" and "null" answers true, and a schema
    // with no type answers true.
    const Json::Value& type = schema["type"];
    if (type.isString()) return type.asString() == "null";
    if (!type.isArray()) return true;
    for (const Json::Value& one : type)
        if (one.asString() == "null") return true;
    return false;
}

Json::Value AnswerSchema(const ServedMethod& served) {
    Json::Value answer = Envelope(true);
    answer["description"] = "\"" + served.method + "\" of " + served.api + " version " +
                            std::to_string(served.version) + " succeeded; \"data\" is left out when null.";
    // Without a description the schema is an empty object, which accepts any value.
    answer["properties"]["data"] = served.describedMethod ? served.describedMethod->answer
                                                           : Json::Value(Json::objectValue);
    // "data" is required only when it cannot be null, because a null is left out of the answer. An
    // answer of type "object" makes it required, while one that may be an object or null does not.
    if (served.describedMethod && !MayBeNull(served.describedMethod->answer)) answer["required"].append("data");
    return answer;
}

// The module's own codes, from the descriptions.
Json::Value ModuleFailureSchema(const std::vector<ServedMethod>& served) {
    std::string codes = "The module's error code.";
    std::set<std::string> described;
    for (const ServedMethod& method : served) {
        // Methods of one API and version share the same codes, so the set lets each pair be
        // written once. Methods whose API has no description are passed over.
        if (!method.described || !described.insert(method.api + "\n" + std::to_string(method.version)).second)
            continue;
        codes += " " + method.api + " version " + std::to_string(method.version) + ":";
        for (const Json::Value& code : method.described->codes)
            codes += " " + std::to_string(code["code"].asInt()) + " (" + code["meaning"].asString() + ");";
    }
    Json::Value failure = Envelope(false);
    failure["description"] = "The module answered with an error; the request reached the module and the status is 200.";
    failure["required"].append("error");
    // A reference into `failure`, so the lines below fill in the returned value itself.
    Json::Value& error = failure["properties"]["error"];
    error["type"] = "object";
    error["required"].append("code");
    error["properties"]["code"]["type"] = "integer";
    // The known codes are listed as text and not as a fixed set of values, so a code from a module
    // without a description still fits the schema.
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
                     "description": "With 9009 only: every refused parameter, in name order."},
          "message": {"type": "string",
                      "description": "With 9101: what the host could not read; for a body that is not strict JSON (RFC 8259), its line, column and what was wrong there."}}}}},
    "RefusedParameter": {
      "type": "object", "required": ["name", "message"],
      "description": "A parameter or key the host refused, and why; with the JSON types (and bounds) it takes when the refusal is of its type or range. The one shape of every refused parameter, over HTTP and in the command line's --json.",
      "properties": {
        "name": {"type": "string", "description": "The parameter, key or key.member refused."},
        "message": {"type": "string", "description": "What it takes, or what was wrong with it."},
        "types": {"type": "array", "items": {"type": "string",
                  "enum": ["null", "boolean", "integer", "number", "string", "array", "object"]}},
        "minimum": {"type": "number"},
        "maximum": {"type": "number"}}}
  },
  "securitySchemes": {
    "session": {"type": "apiKey", "in": "cookie", "description": "The session cookie that a login sets."},
    "token": {"type": "apiKey", "in": "header", "description": "The token of the session's login; required with the cookie so that another site's page cannot call the API with the user's cookie."}
  }
})";

// Lists the codes as oneOf constants and not as an enum, so that each can carry its own
// description. This needs the codes in HostCodes() to be distinct, since a value that matched two
// entries would fail oneOf.
Json::Value HostCodeSchema() {
    Json::Value schema(Json::objectValue);
    schema["type"] = "integer";
    schema["description"] = "The host's own code; no module reports one of these.";
    for (const HostCode& code : HostCodes()) {
        Json::Value one(Json::objectValue);
        one["const"] = code.code;
        one["description"] = "HTTP " + std::to_string(code.httpStatus) + ": " + code.meaning;
        schema["oneOf"].append(one);
    }
    return schema;
}

// The entry's body and answer: one of the served methods' requests, and its answer or the
// module's error.
Json::Value EntryRequestSchema(const std::vector<ServedMethod>& served) {
    Json::Value requests(Json::arrayValue);
    for (const ServedMethod& method : served) requests.append(Ref(SchemaName(method, "Request")));
    Json::Value body(Json::objectValue);
    // JSON Schema does not allow an empty oneOf, so when no method is served the body is described
    // as any object.
    if (requests.empty()) body["type"] = "object";
    else body["oneOf"] = requests;
    return body;
}

Json::Value EntryAnswerSchema(const std::vector<ServedMethod>& served) {
    Json::Value answers(Json::arrayValue);
    for (const ServedMethod& method : served) answers.append(Ref(SchemaName(method, "Answer")));
    // Added whatever is served, so the list below is never empty and needs no case of its own.
    answers.append(Ref("ModuleFailure"));
    Json::Value answer(Json::objectValue);
    // anyOf and not oneOf: an answer does not say which method it came from, and the same data may
    // fit the schemas of several methods, which oneOf would refuse.
    answer["anyOf"] = answers;
    return answer;
}

// The table of host codes as the page reads it: [{"code", "status", "meaning"}...] by code.
Json::Value HostCodesMember() {
    // Holds the same table as HostCodeSchema and the text of Info, here as plain rows so that a
    // reader need not take schemas or prose apart.
    Json::Value codes(Json::arrayValue);
    for (const HostCode& code : HostCodes()) {
        Json::Value row(Json::objectValue);
        row["code"] = code.code;
        row["status"] = code.httpStatus;
        row["meaning"] = code.meaning;
        codes.append(row);
    }
    return codes;
}

Json::Value Tag(const char* name, const char* description) {
    Json::Value tag(Json::objectValue);
    tag["name"] = name;
    tag["description"] = description;
    return tag;
}

Json::Value Info() {
    // A Markdown table inside the description. Each meaning is put into its cell as it stands, so
    // it must hold no "|" and no line break.
    std::string table = "| Code | HTTP status | Meaning |\n|---|---|---|\n";
    for (const HostCode& code : HostCodes())
        table += "| " + std::to_string(code.code) + " | " + std::to_string(code.httpStatus) + " | " + code.meaning + " |\n";
    Json::Value info(Json::objectValue);
    info["title"] = "QIRO web API";
    // The version of this API; the version of the OpenAPI format is set in OpenApiDocument.
    info["version"] = "1";
    info["description"] =
        "Every answer is the envelope {\"success\": true, \"data\": DATA} or {\"success\": false, "
        "\"error\": {\"code\": CODE, \"errors\": DETAIL}}. A request that reaches a module answers "
        "HTTP 200 whatever the module's code; the host's own codes come with these statuses:\n\n" + table;
    info["contact"]["name"] = "The appliance's administrator";
    return info;
}

Json::Value Components(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::vector<ServedMethod>& served) {
    Json::Value components;
    // Has to come first, since the steps below add to the object that this text gives.
    qiro::common::ParseJsonText(kFixedComponents, &components);
    // An apiKey scheme needs a "name". The fixed text leaves it out, and it is filled in from the
    // constants for the cookie and the header, so the document follows a change to either.
    components["securitySchemes"]["session"]["name"] = kSessionCookie;
    components["securitySchemes"]["token"]["name"] = kTokenHeader;
    Json::Value& schemas = components["schemas"];
    schemas["HostCode"] = HostCodeSchema();
    schemas["ModuleFailure"] = ModuleFailureSchema(served);
    schemas["EntryRequest"] = EntryRequestSchema(served);
    schemas["EntryAnswer"] = EntryAnswerSchema(served);
    // Adds the schemas that the endpoint rows bring as JSON text. A row that gives a name without
    // text is skipped, so its schema has to come from one of the other steps here.
    for (const Endpoint& endpoint : Endpoints())
        for (const Schema& schema : {endpoint.request, endpoint.answer})
            if (schema.name && schema.json) qiro::common::ParseJsonText(schema.json, &schemas[schema.name]);
    // Defines both schemas of each method that EntryRequestSchema and EntryAnswerSchema refer to;
    // leaving one out would leave a reference without a target.
    for (const ServedMethod& method : served) {
        schemas[SchemaName(method, "Request")] = RequestSchema(method);
        schemas[SchemaName(method, "Answer")] = AnswerSchema(method);
    }
    AddSettingsSchemas(modules, &schemas);
    return components;
}

}  // namespace

Json::Value OpenApiDocument(const std::vector<std::unique_ptr<LoadedModule>>& modules) {
    // Collected once, so the references and the definitions come from the same list in the same
    // order.
    const std::vector<ServedMethod> served = ServedMethods(modules);
    Json::Value document(Json::objectValue);
    // The schemas depend on 3.1, whose JSON Schema dialect has "const" and lets "type" be a list
    // that includes "null"; version 3.0 has neither.
    document["openapi"] = "3.1.0";
    document["info"] = Info();
    // A relative address, so the document holds under whatever name and port it was fetched from.
    document["servers"][0]["url"] = "/";
    document["servers"][0]["description"] = "The host that serves this document.";
    // The names here are the ones that endpoint rows give as their tag; a row with another tag
    // would show up in a group without a description.
    document["tags"].append(Tag("session", "Logging in and out."));
    document["tags"].append(Tag("entry", "The methods of the served APIs."));
    document["tags"].append(Tag("host", "What the host serves."));
    document["tags"].append(Tag("settings", "Changes of the settings, their history and its restores."));
    document["tags"].append(Tag("page", "The settings page and its files."));
    document["paths"] = Json::Value(Json::objectValue);
    for (const Endpoint& endpoint : Endpoints()) {
        // Rows that share a path, such as a GET and a POST, add their operations to the same
        // object through this reference.
        Json::Value& path = document["paths"][endpoint.path];
        path[Lowered(endpoint.method)] = Operation(endpoint);
        // Compared as std::string because == on two char pointers would compare addresses. HEAD is
        // made from the GET operation stored just above.
        if (std::string(endpoint.method) == "GET") path["head"] = HeadOperation(path["get"]);
    }
    document["components"] = Components(modules, served);
    // OpenAPI allows members of one's own when their name begins with "x-", so general tools can
    // pass over this table.
    document["x-host-codes"] = HostCodesMember();
    return document;
}

}  // namespace qiro::host
