#include "host/http/responses.h"

#include "appliance/standin.h"
#include "host/host_errors.h"

namespace qirohost {

HttpAnswer JsonAnswer(int status, const Json::Value& document) {
    HttpAnswer answer;
    answer.status = status;
    answer.body = standin::JsonText(document, standin::JsonLayout::kLine, standin::JsonBytes::kValidUtf8);
    return answer;
}

HttpAnswer HostRefusal(int status, int hostCode) {
    Json::Value document(Json::objectValue);
    document["success"] = false;
    document["error"]["code"] = hostCode;
    return JsonAnswer(status, document);
}

int StatusForRunnerCode(int hostCode) {
    switch (hostCode) {
        case kHostNoSuchApi:
        case kHostNoSuchVersion:
        case kHostNoSuchMethod: return 404;
        case kHostUsage:
        case kHostParameterRefused: return 400;
        case kHostSettingsChanged: return 412;
        case kHostNoSuchHistoryEntry: return 404;
        default: return 500;  // the module raised, did not answer, or the appliance is unusable
    }
}

const std::vector<std::pair<std::string, std::string>>& SecurityHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"X-Frame-Options", "DENY"},
    };
    return headers;
}

}  // namespace qirohost
