/*
 * Builds the success and refusal envelopes and runs a deferred answer to its end. Refusals are
 * built as documents and written by JsonAnswer, their status looked up from the host code;
 * SuccessAnswer instead joins text that is already JSON.
 */
#include "host/http/responses.h"

#include "common/json_text.h"
#include "host/host_codes.h"

namespace qiro::host {

HttpAnswer JsonAnswer(int status, const Json::Value& document) {
    HttpAnswer answer;
    answer.status = status;
    answer.body = qiro::common::JsonText(document, qiro::common::JsonLayout::kLine, qiro::common::JsonBytes::kValidUtf8);
    return answer;
}

// The text is pasted in unparsed, so it must be one whole JSON value: [1,2] gives
// {"data":[1,2],"success":true}, while an empty text would leave invalid JSON.
HttpAnswer SuccessAnswer(const std::string& dataText) {
    HttpAnswer answer;
    answer.status = 200;
    // The writer puts keys in order, "data" before "success"; the frame is ASCII, so making
    // the data's bytes valid UTF-8 on their own makes the whole text so.
    answer.body = "{\"data\":" + qiro::common::ValidUtf8(dataText) + ",\"success\":true}";
    return answer;
}

HttpAnswer HostRefusal(int hostCode) {
    Json::Value document(Json::objectValue);
    document["success"] = false;
    document["error"]["code"] = hostCode;
    return JsonAnswer(HttpStatusOf(hostCode), document);
}

HttpAnswer HostRefusal(int hostCode, const std::string& message) {
    Json::Value document(Json::objectValue);
    document["success"] = false;
    document["error"]["code"] = hostCode;
    document["error"]["message"] = message;
    return JsonAnswer(HttpStatusOf(hostCode), document);
}

const std::vector<std::pair<std::string, std::string>>& SecurityHeaders() {
    // Built once, on the first call; callers share this one list by reference.
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'; object-src 'none'"},
        {"X-Frame-Options", "DENY"},
    };
    return headers;
}

HttpAnswer CompletedHere(HttpAnswer answer) {
    if (!answer.deferred) return answer;
    const std::shared_ptr<DeferredAnswer> deferred = answer.deferred;
    // The order is fixed: finish reads what work left behind, as a login's finish reads the
    // outcome of its password check. Both run on the calling thread.
    deferred->work();
    return deferred->finish();
}

}  // namespace qiro::host
