// The handler of the API "QIRO.Vostrel.Settings": "get" loads the settings record, "set"
// applies it. One handler serves one request; every operation of the settings service and of
// its access policies is a member.
#pragma once

#include "frame/webfm_webapi.h"
#include "platform/qlibc.h"
#include "platform/sharing_link_utils.h"
#include "settings/module_log.h"

#include <json/value.h>

#include <map>
#include <string>

namespace Vostrel {

class VostrelSettingHandler : public FileWebAPI {
public:
    VostrelSettingHandler(QIRO::APIRequest* request, QIRO::APIResponse* response);
    ~VostrelSettingHandler();

    void Process() override;

private:
    void HandleLoadAction();
    void HandleApplyAction();

    // Each section's load and apply live side by side, one file per section; LoadData and
    // ApplyData call them in their fixed orders.
    bool LoadData(Json::Value& record);
    bool ApplyData(Json::Value& data);

    // The log's state by the one rule both sides use: on only while its database service runs.
    static bool TransferLogIsOn(QIRO::QiroConf& conf, bool pgsqlRunning);
    void LoadTransferLog(QIRO::QiroConf& conf, bool pgsqlRunning, Json::Value& record);
    bool ApplyTransferLog(bool wasEnabled, bool requested);

    bool LoadBandwidth(Json::Value& record);
    // Stores the mode and the plan when they changed, then tells the components that follow them.
    bool ApplyBandwidth();

    bool LoadMountData(Json::Value& record);
    bool ApplyMountData(Json::Value& record);

    // False, with 401 set, when the store cannot be read.
    bool LoadSharingPrivilege(QIRO::_tag_sharing_priv_profile profile, Json::Value& out);
    // Adds the ids of one request list to `changes`; false when the list cannot be read.
    bool SetSharingPrivMap(std::map<std::string, std::string>& changes,
                           const std::string& parameter, const std::string& flag);
    // One profile's enable list, then its disable list.
    bool GatherProfileChanges(QIRO::_tag_sharing_priv_profile profile,
                              std::map<std::string, std::string>& changes);
    // The list update of one kind: its user profile, then its group profile.
    bool ApplySharingPrivilegeLists(QIRO::_tag_sharing_priv_profile userProfile);

    // The three link settings, then the permission modes of both kinds with their lists.
    bool LoadUserPrivilegeData(Json::Value& record);
    bool ApplyUserPrivilegeData(Json::Value& data);
    // One kind's permission mode (`profile` is its user profile), then its privilege lists.
    bool LoadPermissionMode(QIRO::_tag_sharing_priv_profile profile, Json::Value& record);
    // Writes one kind's permission mode and, in per-user mode, updates its privilege lists.
    bool ApplySharingPrivlede(QIRO::_tag_sharing_priv_profile profile);

    // False, with 401 set, when the store cannot be read.
    bool LoadSharingLimit(Json::Value& list);
    // Hands the request's "link_limit" array to the store as it came.
    bool ApplySharingLimit();

    // A key of the main configuration read for "get"; a failed read logs `line` and sets 401.
    bool LoadInfoKey(const char* key, int line, KeyedValue& value);
    // Logs `message` with the library's error record, then sets 401; false, for the caller to
    // return.
    bool FailWithLibraryError(int line, const std::string& message);

    // User id to name, looked up during this request only.
    std::map<unsigned int, std::string> userNameCache;
};

}  // namespace Vostrel
