#include "host/http/recorded_answers.h"

#include "host/host_codes.h"
#include "host/host_errors.h"
#include "host/http/responses.h"

namespace qiro::host {

SetContext SetContextOf(const HttpRequest& request, const ServerContext& context) {
    SetContext change;
    change.root = context.root;
    change.address = request.clientAddress.empty() ? "-" : request.clientAddress;
    change.channel = request.channel == "page" ? "page" : "api";
    change.historyLimit = context.historyLimit;
    change.history = context.history;
    change.forms = context.forms;
    return change;
}

bool IfMatchTag(const HttpRequest& request, std::string* tag) {
    if (!request.hasIfMatch) return false;
    std::string value = request.ifMatch;
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.compare(0, 2, "W/") == 0) value.erase(0, 2);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    *tag = value;
    return true;
}

std::string EntityTag(const std::string& tag) { return "\"" + tag + "\""; }

HttpAnswer RecordedSetAnswer(const RecordedSet& outcome, const std::string& user) {
    const int status = outcome.answer.hostError ? HttpStatusOf(outcome.answer.code) : 200;
    Json::Value document = AnswerDocument(outcome.answer);
    // What is wrong with the history and where, for the administrator who must act on it.
    if (outcome.answer.hostError && outcome.answer.code == kHostHistoryUnwritable && !outcome.answer.message.empty())
        document["error"]["message"] = outcome.answer.message;
    HttpAnswer answer = JsonAnswer(status, document);
    if (!outcome.tag.empty()) answer.headers.emplace_back("ETag", EntityTag(outcome.tag));
    answer.user = user;
    return answer;
}

}  // namespace qiro::host
