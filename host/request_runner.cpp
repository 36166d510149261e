#include "host/request_runner.h"

#include "appliance/boundary/boundary.h"
#include "host/host_errors.h"
#include "host/parameter_check.h"
#include "platform/webapi.h"

#include <exception>
#include <utility>

namespace qiro::host {

// Reads the module's answer out of the response object, which keeps it from modules.
class ResponseReader {
public:
    // False when the module did not answer. The data is moved out: a whole settings record
    // need not be copied once more.
    static bool TakeAnswer(QIRO::APIResponse& response, Answer* answer) {
        if (!response.answered_) return false;
        answer->code = response.code_;
        answer->data = std::move(response.data_);
        return true;
    }
};

Answer HostAnswer(int code, std::string message) {
    Answer answer;
    answer.code = code;
    answer.hostError = true;
    answer.message = std::move(message);
    return answer;
}

namespace {

std::string RouteMessage(int hostError, const Request& request) {
    switch (hostError) {
        case kHostNoSuchApi: return "no module serves the API " + request.api;
        case kHostNoSuchVersion:
            return request.api + " is not served in version " + std::to_string(request.version);
        default:
            return request.api + " version " + std::to_string(request.version) +
                   " has no method \"" + request.method + "\"";
    }
}

}  // namespace

namespace {

Answer Run(const std::vector<std::unique_ptr<LoadedModule>>& modules, const Request& request,
           bool hostsOwn) {
    Route route = FindRoute(modules, request.api, request.version, request.method);
    if (route.hostError != 0) return HostAnswer(route.hostError, RouteMessage(route.hostError, request));
    // Refused as a whole before the module runs, so that nothing of it is written.
    if (route.description) {
        Json::Value refused = RefusedParameters(*route.description, request.params);
        if (!refused.empty()) {
            Answer answer = HostAnswer(kHostParameterRefused, RefusalMessage(refused));
            answer.data = std::move(refused);
            return answer;
        }
    }

    std::string applianceError;
    if (hostsOwn)
        qiro::standin::BeginHostRequest();
    else if (!qiro::standin::BeginRequest(&applianceError))
        return HostAnswer(kHostApplianceUnusable, applianceError);
    // What the stores checked in this request is trusted only until it ends.
    struct Ended {
        ~Ended() { qiro::standin::EndRequest(); }
    } ended;

    QIRO::APIRequest apiRequest(request.method, request.user, request.params);
    QIRO::APIResponse apiResponse;
    // The module promises codes, not exceptions; one that escapes anyway ends this request
    // only, with the host's own answer.
    try {
        route.entry(&apiRequest, &apiResponse);
    } catch (const std::exception& e) {
        return HostAnswer(kHostModuleException, std::string("the module raised an exception: ") + e.what());
    } catch (...) {
        return HostAnswer(kHostModuleException, "the module raised an exception");
    }
    Answer answer;
    if (!ResponseReader::TakeAnswer(apiResponse, &answer))
        return HostAnswer(kHostNoAnswer, "the module returned without an answer");
    return answer;
}

}  // namespace

Answer RunRequest(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                  const Request& request) {
    return Run(modules, request, false);
}

Answer RunHostRequest(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                      const Request& request) {
    return Run(modules, request, true);
}

Json::Value AnswerDocument(const Answer& answer) {
    Json::Value document(Json::objectValue);
    document["success"] = !answer.hostError && answer.code == 0;
    if (document["success"].asBool()) {
        if (!answer.data.isNull()) document["data"] = answer.data;
        if (!answer.report.isNull()) document["host"] = answer.report;  // {"nothing_changed": true}
        return document;
    }
    Json::Value error(Json::objectValue);
    error["code"] = answer.code;
    if (!answer.data.isNull()) error["errors"] = answer.data;
    document["error"] = error;
    if (!answer.report.isNull()) document["host"] = answer.report;
    return document;
}

}  // namespace qiro::host
