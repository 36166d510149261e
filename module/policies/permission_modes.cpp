// Who may create sharing links and file requests, and the three settings of the links.
#include "settings/settings_handler.h"

#include "settings/module_log.h"

#include <syslog.h>

#include <string>

namespace Vostrel {

namespace {

// The configuration library answers a failed write with a negative result; -1 is the usual
// one, and any other negative result is a failure all the same.
bool StoreInfoKey(const char* key, const std::string& value) {
    return QLIBCINFOSetKeyValue(key, value.c_str()) >= 0;
}

// A parameter's JSON text form: strings as they are, booleans and numbers as JSON writes them.
// An array or an object has none.
bool ParameterText(const Json::Value& value, std::string* text) {
    if (value.isArray() || value.isObject()) return false;
    *text = value.asString();
    return true;
}

// The text of a parameter whose value only selects: one without a text form selects nothing.
std::string SelectingText(const Json::Value& value) {
    std::string text;
    return ParameterText(value, &text) ? text : std::string();
}

}  // namespace

bool VostrelSettingHandler::ApplyUserPrivilegeData(Json::Value& data) {
    // A link setting that has no text form is refused: there is nothing to write.
    std::string html;
    if (!ParameterText(request->GetParam("sharing_disable_html", Json::Value(true)), &html) ||
        !StoreInfoKey("FB_SHARING_HTML_SETTING", html)) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set FB_SHARING_HTML_SETTING", kSettingsSource, 388);
        return false;
    }
    const std::string tavlin =
        SelectingText(request->GetParam("sharing_tavlin_protocol", Json::Value(false)));
    if (!StoreInfoKey("FB_SHARING_TAVLIN_PROTOCOL", tavlin == "true" ? "https" : "http")) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set FB_SHARING_TAVLIN_PROTOCOL", kSettingsSource, 395);
        return false;
    }
    std::string custom;
    if (!ParameterText(request->GetParam("enable_sharing_custom_setting", Json::Value(true)), &custom) ||
        !StoreInfoKey("FB_SHARING_CUSTOM_SETTING", custom)) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set FB_SHARING_CUSTOM_SETTING", kSettingsSource, 401);
        return false;
    }
    if (!ApplySharingPrivlede(QIRO::PROFILE_SHARING_USER)) return false;
    return ApplySharingPrivlede(QIRO::PROFILE_FILE_REQUEST_USER);
}

bool VostrelSettingHandler::ApplySharingPrivlede(QIRO::_tag_sharing_priv_profile profile) {
    const bool sharingLinks = profile == QIRO::PROFILE_SHARING_USER;
    const char* key = sharingLinks ? "FB_SHARING_SETTING" : "FILE_REQUEST_SETTING";
    const char* parameter = sharingLinks ? "sharing_allow" : "file_request_allow";
    const std::string mode = SelectingText(request->GetParam(parameter, Json::Value("")));

    if (mode == "admin") {
        if (StoreInfoKey(key, "admin_only")) return true;
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set %s", kSettingsSource, 210, key);
        return false;
    }
    if (mode == "everyone") {
        if (StoreInfoKey(key, "all_user")) return true;
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set %s", kSettingsSource, 215, key);
        return false;
    }
    if (!StoreInfoKey(key, "per_user")) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set %s", kSettingsSource, 220, key);
        return false;
    }
    return ApplySharingPrivilegeLists(sharingLinks ? QIRO::PROFILE_SHARING_USER
                                                   : QIRO::PROFILE_FILE_REQUEST_USER);
}

}  // namespace Vostrel
