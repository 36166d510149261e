// Who may create sharing links and file requests, and the three settings of the links: read
// for "get" and written by "set".
#include "settings/settings_handler.h"

#include "settings/module_log.h"

#include <syslog.h>

#include <string>

namespace Vostrel {

namespace {

// One kind of link whose creation a permission mode restricts.
struct PermissionKind {
    QIRO::_tag_sharing_priv_profile userProfile;
    QIRO::_tag_sharing_priv_profile groupProfile;
    const char* key;          // the mode's key in the main configuration
    const char* parameter;    // the mode's key in the settings record
    int loadLine;             // of a failed read of `key`
    const char* unsetWord;    // reported when the key holds no known word
    const char* userListKey;  // the privilege lists' keys in the settings record
    const char* groupListKey;
};

constexpr PermissionKind kSharingLinks = {
    QIRO::PROFILE_SHARING_USER, QIRO::PROFILE_SHARING_GROUP, "FB_SHARING_SETTING", "sharing_allow",
    kLineSharingModeRead, "everyone", "sharing_privilege", "sharing_group_privilege"};
constexpr PermissionKind kFileRequests = {
    QIRO::PROFILE_FILE_REQUEST_USER, QIRO::PROFILE_FILE_REQUEST_GROUP, "FILE_REQUEST_SETTING",
    "file_request_allow", kLineFileRequestModeRead, "admin", "file_request_privilege",
    "file_request_group_privilege"};

const PermissionKind& KindOf(QIRO::_tag_sharing_priv_profile userProfile) {
    return userProfile == QIRO::PROFILE_SHARING_USER ? kSharingLinks : kFileRequests;
}

// A mode as the record words it and as the configuration stores it.
struct ModeWords {
    const char* word;
    const char* stored;
    int applyLine;  // of a failed write
};

constexpr ModeWords kModes[] = {
    {"admin", "admin_only", kLineModeWriteAdmin},
    {"everyone", "all_user", kLineModeWriteEveryone},
    {"per_user", "per_user", kLineModeWritePerUser}};
constexpr const ModeWords& kPerUser = kModes[2];

// Any requested word other than "admin" and "everyone" selects the per-user mode.
const ModeWords& RequestedMode(const std::string& word) {
    for (const ModeWords& mode : kModes)
        if (word == mode.word) return mode;
    return kPerUser;
}

const char* ReportedWord(const PermissionKind& kind, const std::string& stored) {
    for (const ModeWords& mode : kModes)
        if (stored == mode.stored) return mode.word;
    return kind.unsetWord;
}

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

bool VostrelSettingHandler::LoadUserPrivilegeData(Json::Value& record) {
    KeyedValue html;
    if (!LoadInfoKey("FB_SHARING_HTML_SETTING", kLineHtmlSettingRead, html)) return false;
    record["sharing_disable_html"] = html.text == "false" ? "false" : "true";

    KeyedValue protocol;
    if (!LoadInfoKey("FB_SHARING_TAVLIN_PROTOCOL", kLineTavlinProtocolRead, protocol)) return false;
    record["sharing_tavlin_protocol"] = protocol.text == "https" ? "true" : "false";

    KeyedValue custom;
    if (!LoadInfoKey("FB_SHARING_CUSTOM_SETTING", kLineCustomSettingRead, custom)) return false;
    record["enable_sharing_custom_setting"] = custom.text == "true" ? "true" : "false";

    if (!LoadPermissionMode(QIRO::PROFILE_SHARING_USER, record)) return false;
    return LoadPermissionMode(QIRO::PROFILE_FILE_REQUEST_USER, record);
}

// The privilege lists are reported whatever the mode says.
bool VostrelSettingHandler::LoadPermissionMode(QIRO::_tag_sharing_priv_profile profile,
                                               Json::Value& record) {
    const PermissionKind& kind = KindOf(profile);
    KeyedValue stored;
    if (!LoadInfoKey(kind.key, kind.loadLine, stored)) return false;
    record[kind.parameter] = ReportedWord(kind, stored.text);

    // Each list is moved into the record, not copied.
    Json::Value userList;
    if (!LoadSharingPrivilege(kind.userProfile, userList)) return false;
    record[kind.userListKey] = std::move(userList);
    Json::Value groupList;
    if (!LoadSharingPrivilege(kind.groupProfile, groupList)) return false;
    record[kind.groupListKey] = std::move(groupList);
    return true;
}

bool VostrelSettingHandler::ApplyUserPrivilegeData(Json::Value&) {
    // A link setting that has no text form is refused: there is nothing to write.
    std::string html;
    if (!ParameterText(request->GetParam("sharing_disable_html", Json::Value(true)), &html) ||
        !StoreInfoKey("FB_SHARING_HTML_SETTING", html)) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set FB_SHARING_HTML_SETTING", kSettingsSource,
               kLineHtmlSettingWrite);
        return false;
    }
    const std::string tavlin =
        SelectingText(request->GetParam("sharing_tavlin_protocol", Json::Value(false)));
    if (!StoreInfoKey("FB_SHARING_TAVLIN_PROTOCOL", tavlin == "true" ? "https" : "http")) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set FB_SHARING_TAVLIN_PROTOCOL", kSettingsSource,
               kLineTavlinProtocolWrite);
        return false;
    }
    std::string custom;
    if (!ParameterText(request->GetParam("enable_sharing_custom_setting", Json::Value(true)), &custom) ||
        !StoreInfoKey("FB_SHARING_CUSTOM_SETTING", custom)) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set FB_SHARING_CUSTOM_SETTING", kSettingsSource,
               kLineCustomSettingWrite);
        return false;
    }
    if (!ApplySharingPrivlede(QIRO::PROFILE_SHARING_USER)) return false;
    return ApplySharingPrivlede(QIRO::PROFILE_FILE_REQUEST_USER);
}

bool VostrelSettingHandler::ApplySharingPrivlede(QIRO::_tag_sharing_priv_profile profile) {
    const PermissionKind& kind = KindOf(profile);
    const ModeWords& mode = RequestedMode(SelectingText(request->GetParam(kind.parameter, Json::Value(""))));
    if (!StoreInfoKey(kind.key, mode.stored)) {
        syslog(LOG_ERR, "%s:%d ApplyData: Failed to set %s", kSettingsSource, mode.applyLine, kind.key);
        return false;
    }
    if (&mode != &kPerUser) return true;
    return ApplySharingPrivilegeLists(kind.userProfile);
}

}  // namespace Vostrel
