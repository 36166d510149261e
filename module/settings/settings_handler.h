// The handler of the API "QIRO.Vostrel.Settings": "get" loads the settings record, "set"
// applies it. One handler serves one request; every operation of the settings service and of
// its access policies is a member.
#pragma once

#include "frame/webfm_webapi.h"
#include "platform/sharing_link_utils.h"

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

    bool LoadData(Json::Value& record);
    bool ApplyData(Json::Value& data);
    bool ApplyTransferLog(bool wasEnabled, bool requested);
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
    bool ApplySharingPrivlede(QIRO::_tag_sharing_priv_profile profile);
    bool ApplyUserPrivilegeData(Json::Value& data);

    // False, with 401 set, when the store cannot be read.
    bool LoadSharingLimit(Json::Value& list);
    bool ApplySharingLimit();

    // User id to name, looked up during this request only.
    std::map<unsigned int, std::string> userNameCache;
};

}  // namespace Vostrel
