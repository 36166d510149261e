/*
 * Checks the answers that tests receive against the OpenAPI document served by the same server,
 * and reports each departure as a test failure. ExpectAnswerInContract keeps one AnswerContract
 * per base URL and reads the document when the first answer from that URL arrives. Faults then
 * finds the operation and compares status, headers, content type and body, compiling a response's
 * schema on first use and keeping it. One mutex covers the shared map and the contracts in it, and
 * ForgetContract drops a URL's entry so that the next answer reads the document anew.
 */
#include "tests/http/answer_contract.h"

#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>
#include <valijson/adapters/jsoncpp_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include <algorithm>
#include <exception>
#include <mutex>

namespace qiro::test {

// Defined here and only declared in the class, which keeps valijson's types within this file.
struct AnswerContract::Compiled {
    valijson::Schema schema;
};

namespace {

// The answer headers that say something of the API, each of which its response must list.
// The transport's own (Date, Content-Length, Connection) and the security headers every answer
// carries are the server's, not an operation's.
const char* const kApiHeaders[] = {"etag", "set-cookie", "allow", "content-encoding", "vary"};

// The characters pass as unsigned char because tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Empty segments are kept: "/api/session" gives "", "api", "session", and "/api/" gives "", "api",
// "". A trailing slash therefore makes a different path.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    segments.push_back(path.substr(start));
    return segments;
}

// A pattern segment that starts with a brace takes any one segment that is not empty: "/a/{id}"
// matches "/a/7", but neither "/a/" nor "/a/7/8".
bool PathMatches(const std::string& pattern, const std::string& path) {
    const std::vector<std::string> want = Segments(pattern), got = Segments(path);
    if (want.size() != got.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        const bool any = !want[i].empty() && want[i].front() == '{';
        if (any ? got[i].empty() : want[i] != got[i]) return false;
    }
    return true;
}

// `name` must be in lower case already, as kApiHeaders is; only the document's side is lowered. A
// response without headers lists none.
bool Lists(const Json::Value& headers, const std::string& name) {
    for (const std::string& listed : headers.getMemberNames())
        if (Lower(listed) == name) return true;
    return false;
}

// Takes the errors out of `results` as it goes, at most five, so that a badly wrong body does not
// flood the test's output.
std::string ErrorText(valijson::ValidationResults& results) {
    std::string text;
    valijson::ValidationResults::Error error;
    for (int shown = 0; shown < 5 && results.popError(error); ++shown) {
        std::string where;
        for (const std::string& part : error.context) where += part;
        text += "\n    " + where + ": " + error.description;
    }
    return text;
}

}  // namespace

AnswerContract::AnswerContract(Json::Value document) : document_(std::move(document)) {}

// Defined here, where Compiled is complete, because destroying the unique_ptrs in schemas_ needs
// the full type.
AnswerContract::~AnswerContract() = default;

// `method` must be in lower case, as the document's keys are. A pattern that matches but lacks the
// method does not end the search, since another pattern may match the same path. The pointer leads
// into document_ and lives no longer than the contract.
const Json::Value* AnswerContract::FindOperation(const std::string& method, const std::string& path) const {
    const Json::Value& paths = document_["paths"];
    for (const std::string& pattern : paths.getMemberNames()) {
        if (!PathMatches(pattern, path)) continue;
        const Json::Value* operation = paths[pattern].find(method.data(), method.data() + method.size());
        if (operation) return operation;
    }
    return nullptr;
}

// An empty result means that nothing was found to object to, which includes an operation the
// document does not have. Faults that make later checks pointless return at once; the others are
// collected, so one answer can give several.
std::vector<std::string> AnswerContract::Faults(const std::string& method, const std::string& fullPath,
                                                const Reply& reply) {
    std::vector<std::string> faults;
    if (reply.status == 0) return faults;  // no answer came
    const std::string path = fullPath.substr(0, fullPath.find('?'));
    const std::string lowered = Lower(method);
    const Json::Value* operation = FindOperation(lowered, path);
    if (!operation) return faults;
    const std::string status = std::to_string(reply.status);
    const Json::Value& responses = (*operation)["responses"];
    if (!responses.isMember(status)) {
        faults.push_back("status " + status + " is not listed: " + reply.body.substr(0, 200));
        return faults;
    }
    const Json::Value& response = responses[status];
    for (const char* header : kApiHeaders)
        if (reply.headers.count(header) && !Lists(response["headers"], header))
            faults.push_back(std::string("header ") + header + " is not listed for " + status);
    const Json::Value& content = response["content"];
    // These answers carry no body by the rules of HTTP, so the type and schema checks are skipped;
    // their headers have been checked above.
    if (lowered == "head" || reply.status == 304) {
        if (!reply.body.empty()) faults.push_back("a body where none is sent");
        return faults;
    }
    if (!content.isMember("application/json")) return faults;  // a page file, any type
    const std::string type = reply.headers.count("content-type") ? reply.headers.at("content-type") : "";
    // A prefix test, so "application/json; charset=utf-8" passes. A wrong type does not stop the
    // body from being checked too.
    if (type.rfind("application/json", 0) != 0) faults.push_back("content type " + type + ", not application/json");
    if (reply.json.isNull()) {
        faults.push_back("the body is not JSON: " + reply.body.substr(0, 200));
        return faults;
    }
    // The path is the one requested, not the pattern, so "/a/1" and "/a/2" each compile their own
    // copy. The status is part of the key because each status has its own schema.
    const std::string key = lowered + " " + path + " " + status;
    std::unique_ptr<Compiled>& compiled = schemas_[key];
    if (!compiled) {
        // The schema at the root of a copy of the components, so that its references resolve.
        Json::Value root(Json::objectValue);
        root["components"] = document_["components"];
        // Within allOf the response's schema may be a bare $ref: draft 7 ignores keywords beside a
        // $ref, so it is not merged into the root next to the components.
        root["allOf"].append(content["application/json"]["schema"]);
        compiled = std::make_unique<Compiled>();
        try {
            valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
            valijson::adapters::JsonCppAdapter adapter(root);
            parser.populateSchema(adapter, compiled->schema);
        } catch (const std::exception& e) {
            // `compiled` refers to the kept entry, so a half-read schema must be dropped here or
            // the next answer would be validated against it.
            compiled.reset();
            faults.push_back(std::string("the schema cannot be read: ") + e.what());
            return faults;
        }
    }
    valijson::Validator validator;
    valijson::ValidationResults results;
    valijson::adapters::JsonCppAdapter target(reply.json);
    if (!validator.validate(compiled->schema, target, &results))
        faults.push_back("the body is not valid:" + ErrorText(results) + "\n  body: " + reply.body.substr(0, 300));
    return faults;
}

namespace {

// Held for the whole of a check, as Faults adds to the contract's kept schemas while it runs.
std::mutex contractsLock;
std::map<std::string, std::unique_ptr<AnswerContract>>& Contracts() {
    static auto* contracts = new std::map<std::string, std::unique_ptr<AnswerContract>>;  // used at exit
    return *contracts;
}

}  // namespace

void ExpectAnswerInContract(const std::string& baseUrl, const RequestOptions& options, const std::string& method,
                            const std::string& path, const Reply& reply) {
    std::lock_guard<std::mutex> hold(contractsLock);
    std::unique_ptr<AnswerContract>& contract = Contracts()[baseUrl];
    if (!contract) {
        Json::Value document;
        // When the answer under check is the document itself, it is used as it stands and no
        // second request is made.
        if (path == "/api/openapi.json" && method == "GET" && reply.status == 200) {
            document = reply.json;
        } else {
            RequestOptions plain = options;
            // Headers meant for the checked request must not shape this one: a conditional header,
            // for instance, could bring a 304 with no document in it.
            plain.headers.clear();
            // The lock is held during this request and std::mutex is not recursive, so the request
            // must not lead back into ExpectAnswerInContract.
            Client reader(baseUrl, plain, false);
            document = reader.Send("GET", "/api/openapi.json").json;
        }
        if (!document.isObject() || !document["paths"].isObject()) {
            ADD_FAILURE() << baseUrl << " serves no OpenAPI document to check " << method << " " << path << " against";
            // Removes the empty entry that the lookup made, so the next answer tries again.
            // `contract` dangles from here on, hence the return.
            Contracts().erase(baseUrl);
            return;
        }
        contract = std::make_unique<AnswerContract>(std::move(document));
    }
    // ADD_FAILURE does not end the test, so each fault gets its own message and the caller goes
    // on.
    for (const std::string& fault : contract->Faults(method, path, reply))
        ADD_FAILURE() << "the served document does not describe the answer to " << method << " " << path << ": "
                      << fault;
}

// Needed before another server answers at the same base URL, or its answers would be held against
// the earlier server's document. A URL without an entry is no error.
void ForgetContract(const std::string& baseUrl) {
    std::lock_guard<std::mutex> hold(contractsLock);
    Contracts().erase(baseUrl);
}

}  // namespace qiro::test
