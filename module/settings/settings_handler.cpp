// The handler's life and its method dispatch: "get" and "set", each behind the feature gate.
#include "settings/settings_handler.h"

#include "settings/module_log.h"

#include <syslog.h>

#include <cstring>

namespace Vostrel {

namespace {

bool FeatureSupported(QIRO::QiroConf& conf) {
    // The gate reads the factory defaults, not the current configuration, and compares
    // case-sensitively: "yes" opens it, while "YES" or an absent key, which reads as "", keeps it
    // shut.
    const char* support = conf.Def("supportvostrel", "");
    return support && std::strcmp(support, "yes") == 0;
}

}  // namespace

VostrelSettingHandler::VostrelSettingHandler(QIRO::APIRequest* request,
                                             QIRO::APIResponse* response)
    : FileWebAPI(request, response), userNameCache() {}

VostrelSettingHandler::~VostrelSettingHandler() { userNameCache.clear(); }

void VostrelSettingHandler::Process() {
    const std::string method = request->GetAPIMethod();
    if (method == "get") {
        HandleLoadAction();
    } else if (method == "set") {
        HandleApplyAction();
    } else {
        SetError(101);
    }
}

void VostrelSettingHandler::HandleLoadAction() {
    Json::Value record;
    QIRO::QiroConf conf;
    if (!FeatureSupported(conf)) {
        syslog(LOG_ERR, "%s:%d Not support filesystem", kSettingsSource, kLineGetUnsupported);
        SetError(401);
        return;
    }
    if (LoadData(record)) SetResponse(record);
}

void VostrelSettingHandler::HandleApplyAction() {
    Json::Value value;
    QIRO::QiroConf conf;
    if (!FeatureSupported(conf)) {
        syslog(LOG_ERR, "%s:%d Not support filesystem", kSettingsSource, kLineSetUnsupported);
        SetError(401);
        return;
    }
    if (ApplyData(value)) SetResponse(value);
}

bool VostrelSettingHandler::FailWithLibraryError(int line, const std::string& message) {
    // The library keeps the record of its last failing call alone, so it is fetched here, before
    // another failing call can replace it.
    LogWithErrorRecord(line, message, FetchLibraryError());
    SetError(401);
    return false;
}

}  // namespace Vostrel
