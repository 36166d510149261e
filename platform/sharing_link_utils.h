// The appliance's sharing-link store: privilege flags and per-user link limits.
#pragma once

#include <json/value.h>

#include <map>
#include <string>

namespace QIRO {

typedef enum _tag_sharing_priv_profile {
    PROFILE_SHARING_USER = 0,
    PROFILE_FILE_REQUEST_USER = 1,
    PROFILE_SHARING_GROUP = 2,
    PROFILE_FILE_REQUEST_GROUP = 3,
} _tag_sharing_priv_profile;

class SharingLinkUtils {
public:
    // Fills `flags` with every id recorded for the profile and its flag.
    static bool GetSharingPriv(_tag_sharing_priv_profile profile,
                               std::map<unsigned int, bool>& flags);
    // Records each entry: key an id in decimal text, value "true" or "false". Ids not given
    // keep their flags. Any other key or value refuses the whole call: false, nothing stored.
    static bool SetSharingPriv(_tag_sharing_priv_profile profile,
                               const std::map<std::string, std::string>& changes);

    // Fills `limits` with every stored limit, user id to limit.
    static bool GetSharingLimit(std::map<unsigned int, int>& limits);
    // `list`: the whole list of per-user limits, objects with "uid" and "limit"; replaces
    // the stored limits. A null value keeps them. Anything else refuses the call.
    static bool SetSharingLimit(Json::Value list);
};

}  // namespace QIRO
