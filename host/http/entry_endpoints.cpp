/*
 * Turns a JSON body into one Request, runs it through the module table and answers with the
 * outcome; also lists what the loaded modules serve. A settings "set" leaves the plain path for
 * RunRecordedSet, with the tag of If-Match when there is one. A successful settings "get" carries
 * the ETag that such a later "set" can send back. A body that does not read as a request is
 * refused before a module is reached.
 */
#include "host/http/entry_endpoints.h"

#include "common/json_text.h"
#include "host/history/recorded_set.h"
#include "host/host_codes.h"
#include "host/http_errors.h"
#include "host/http/recorded_answers.h"
#include "host/http/request_body.h"
#include "host/http/responses.h"
#include "host/request_runner.h"

#include <climits>
#include <map>
#include <set>

namespace qiro::host {

namespace {

// The body's fields into `out`; false when one is missing or of the wrong type, with `fault`
// saying where when the body is not JSON.
bool ReadEntryBody(const std::string& text, const std::string& user, Request* out, std::string* fault) {
    Json::Value body;
    if (!ParseJsonBody(text, &body, fault) || !body.isObject()) return false;
    long long version = 0;
    // The range makes the cast to int below lossless: a version beyond INT_MAX refuses the body
    // instead of wrapping.
    if (!body["api"].isString() || !body["method"].isString() ||
        !qiro::common::JsonIntegerIn(body["version"], INT_MIN, INT_MAX, &version))
        return false;
    // The reference keeps the value that get() returns alive. Absent "params" read as an empty
    // object; present ones of another type, such as an array, refuse the body.
    const Json::Value& params = body.get("params", Json::Value(Json::objectValue));
    if (!params.isObject()) return false;
    out->api = body["api"].asString();
    out->version = static_cast<int>(version);
    out->method = body["method"].asString();
    out->user = user;
    out->params = params;
    return true;
}

}  // namespace

HttpAnswer RunEntry(const HttpRequest& request, ServerContext& context) {
    Request entry;
    std::string fault;
    if (!ReadEntryBody(request.body, request.user, &entry, &fault)) return HostRefusal(kHttpMalformed, BodyFault(fault));
    if (IsSettingsSet(entry)) {
        std::string tag;
        // Without a condition a null pointer is passed, which keeps "no If-Match" apart from an
        // empty tag.
        const bool checked = IfMatchTag(request, &tag);
        return RecordedSetAnswer(RunRecordedSet(*context.modules, entry, SetContextOf(request, context),
                                                checked ? &tag : nullptr),
                                 request.user);
    }
    // Only a host error changes the HTTP status. A module's own failure code goes out with 200,
    // and without an ETag.
    const Answer answered = RunRequest(*context.modules, entry);
    if (!IsSettingsGet(entry) || answered.hostError || answered.code != 0 || !answered.data.isObject())
        return JsonAnswer(answered.hostError ? HttpStatusOf(answered.code) : 200, AnswerDocument(answered));
    // The record written once, for the answer and for its validator (the If-Match of a later
    // "set").
    const std::string record = RecordText(answered.data);
    HttpAnswer answer = SuccessAnswer(record);
    answer.headers.emplace_back("ETag", EntityTag(TagOfRecordText(record)));
    return answer;
}

HttpAnswer DescribeApis(const HttpRequest&, ServerContext& context) {
    // API and version -> methods, in table order, each pair once (the first module serves it).
    std::map<std::pair<std::string, int>, Json::Value> served;
    // The map sorts by name and version, so the order of first sight is kept here.
    std::vector<std::pair<std::string, int>> order;
    std::set<std::string> seen;
    for (const auto& module : *context.modules)
        for (const APITableEntry& row : module->Rows()) {
            const std::pair<std::string, int> key(row.api, row.version);
            // Rows (A,1,get), (A,2,get), (A,1,set) give A/1 with get and set, then A/2 with get.
            if (!served.count(key)) {
                served[key] = Json::Value(Json::arrayValue);
                order.push_back(key);
            }
            if (seen.insert(key.first + "\n" + std::to_string(key.second) + "\n" + row.method).second)
                served[key].append(row.method);
        }
    Json::Value apis(Json::arrayValue);
    for (const auto& key : order) {
        Json::Value api(Json::objectValue);
        api["api"] = key.first;
        api["version"] = key.second;
        api["methods"] = served[key];
        apis.append(api);
    }
    Json::Value document(Json::objectValue);
    document["success"] = true;
    document["data"]["apis"] = apis;
    return JsonAnswer(200, document);
}

}  // namespace qiro::host
