// The per-user and per-group privilege lists of sharing links and file requests: read into
// their "items" lists, and updated from the request's comma-separated enable and disable lists.
#include "settings/settings_handler.h"

#include "settings/module_log.h"

#include <syslog.h>

#include <string>

namespace Vostrel {

namespace {

struct ProfileParameters {
    const char* enable;
    const char* disable;
};

// Indexed by profile.
constexpr ProfileParameters kProfileParameters[] = {
    {"enabled_sharing_privilege", "disabled_sharing_privilege"},
    {"enabled_file_request_privilege", "disabled_file_request_privilege"},
    {"enabled_sharing_group_privilege", "disabled_sharing_group_privilege"},
    {"enabled_file_request_group_privilege", "disabled_file_request_group_privilege"},
};

// User profiles are the table's first two rows, 0 and 1. The unsigned cast turns a negative value
// into a large one, which then doesn't count as a user profile.
bool IsUserProfile(QIRO::_tag_sharing_priv_profile profile) {
    return static_cast<unsigned int>(profile) <= 1;
}

// Expects a user profile: anything but PROFILE_SHARING_USER maps to the file request group.
QIRO::_tag_sharing_priv_profile GroupProfileOf(QIRO::_tag_sharing_priv_profile userProfile) {
    return userProfile == QIRO::PROFILE_SHARING_USER ? QIRO::PROFILE_SHARING_GROUP
                                                     : QIRO::PROFILE_FILE_REQUEST_GROUP;
}

}  // namespace

bool VostrelSettingHandler::LoadSharingPrivilege(QIRO::_tag_sharing_priv_profile profile,
                                                 Json::Value& out) {
    Json::Value items(Json::arrayValue);
    std::map<unsigned int, bool> flags;
    if (!QIRO::SharingLinkUtils::GetSharingPriv(profile, flags))
        return FailWithLibraryError(
            kLinePrivilegeListRead, "GetSharingPriv failed for profile " + std::to_string(static_cast<int>(profile)) + " ");
    // Keys of constant text are not copied into each of what may be many items.
    const Json::StaticString idKey(IsUserProfile(profile) ? "uid" : "gid");
    for (const auto& [id, enabled] : flags) {
        if (!enabled) continue;
        Json::Value item(Json::objectValue);
        item[idKey] = Json::Value(static_cast<Json::UInt>(id));
        item[Json::StaticString("enabled")] = true;
        items.append(std::move(item));
    }
    out["items"] = std::move(items);
    return true;
}

bool VostrelSettingHandler::SetSharingPrivMap(std::map<std::string, std::string>& changes,
                                              const std::string& parameter,
                                              const std::string& flag) {
    QLIBC_SZLIST* list = QLIBCSzListAlloc(256);
    if (!list) {
        syslog(LOG_ERR, "%s:%d memory allocation failed", kSettingsSource, kLinePrivilegeListAllocation);
        return false;
    }
    // A list that is not a JSON string names no id.
    const Json::Value value = request->GetParam(parameter, Json::Value(""));
    const std::string text = value.isString() ? value.asString() : std::string();
    const int taken = QLIBCStrSep(text.c_str(), ",", &list);
    if (taken < 0) {
        syslog(LOG_ERR, "%s:%d QLIBCStrSep failed", kSettingsSource, kLinePrivilegeListSplit);
        QLIBCSzListFree(list);
        return false;
    }
    if (taken > 0) {
        // The first mention of an id wins: enable lists are read before disable lists.
        for (int i = 0; list && i < list->count && list->items[i]; ++i)
            changes.emplace(list->items[i], flag);
    }
    QLIBCSzListFree(list);
    return true;
}

// With enable "1026,1027" and disable "1027,1030", the result is 1026 true, 1027 true, 1030 false.
// The profile indexes the table directly, so it must be 0 to 3.
bool VostrelSettingHandler::GatherProfileChanges(QIRO::_tag_sharing_priv_profile profile,
                                                 std::map<std::string, std::string>& changes) {
    return SetSharingPrivMap(changes, kProfileParameters[profile].enable, "true") &&
           SetSharingPrivMap(changes, kProfileParameters[profile].disable, "false");
}

// Stores users first, then groups. A failure in the group half returns false but leaves the user
// changes already stored.
bool VostrelSettingHandler::ApplySharingPrivilegeLists(QIRO::_tag_sharing_priv_profile userProfile) {
    const QIRO::_tag_sharing_priv_profile groupProfile = GroupProfileOf(userProfile);
    std::map<std::string, std::string> changes;
    if (!GatherProfileChanges(userProfile, changes)) return false;
    if (!QIRO::SharingLinkUtils::SetSharingPriv(userProfile, changes)) return false;

    // User and group ids share this map. Without clearing it, uid 1026 would be stored as a group
    // id too, and its old flag would win over the group lists' own mention of 1026.
    changes.clear();
    if (!GatherProfileChanges(groupProfile, changes)) return false;
    return QIRO::SharingLinkUtils::SetSharingPriv(groupProfile, changes);
}

}  // namespace Vostrel
