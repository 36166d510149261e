// The state file's "sharing_privileges" ({"0": {"7": true}, "1": {}, "2": {}, "3": {}}) and
// "sharing_limits" ({"7": 5}) sections.
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/sharing/sharing_db.h"
#include "appliance/sharing/sharing_store.h"
#include "appliance/state/sections.h"

#include <cstdint>
#include <string>

namespace qiro::standin {
namespace {

// Two keys can name one id, as "7" and "007" do. The second emplace then fails and the profile is
// refused even if the flags agree, which is stricter than ParseChangeMap. On false `out` may
// already hold the earlier entries.
bool TakeFlags(const Json::Value& profile, FlagMap* out) {
    if (!profile.isObject()) return false;
    for (const std::string& key : profile.getMemberNames()) {
        unsigned int id = 0;
        const Json::Value& flag = profile[key];
        if (!ParseIdText(key, &id) || !flag.isBool() || !out->emplace(id, flag.asBool()).second)
            return false;
    }
    return true;
}

bool TakeLimits(const Json::Value& section, LimitMap* out) {
    for (const std::string& key : section.getMemberNames()) {
        unsigned int uid = 0;
        long long limit = 0;
        if (!ParseIdText(key, &uid) || !qiro::common::JsonIntegerIn(section[key], INT32_MIN, INT32_MAX, &limit) ||
            !out->emplace(uid, static_cast<int>(limit)).second)
            return false;
    }
    return true;
}

// The profiles of a checked section (every profile present).
void TakeProfiles(const Json::Value& laidOut, FlagMap* profiles) {
    // The results are not tested because the section comes from CheckSharingPrivileges, which
    // writes all profiles in a form that TakeFlags accepts.
    for (int profile = 0; profile < kProfileCount; ++profile)
        TakeFlags(laidOut[std::to_string(profile)], &profiles[profile]);
}

// Writes every profile, an empty one as {}, and every id in its shortest form, so an input key
// "007" comes out as "7". Check and dump share this function and therefore produce the same
// layout.
Json::Value ProfilesAsJson(const FlagMap* profiles) {
    Json::Value section(Json::objectValue);
    for (int profile = 0; profile < kProfileCount; ++profile) {
        Json::Value ids(Json::objectValue);
        for (const auto& entry : profiles[profile]) ids[std::to_string(entry.first)] = entry.second;
        section[std::to_string(profile)] = ids;
    }
    return section;
}

Json::Value LimitsAsJson(const LimitMap& limits) {
    Json::Value section(Json::objectValue);
    for (const auto& entry : limits) section[std::to_string(entry.first)] = entry.second;
    return section;
}

// UnreadableStore explains the last error recorded, so this must follow the failed read directly.
Outcome Unreadable(const char* section, const std::string& root) {
    return UnreadableStore(section, root + kSharingDbPath);
}

}  // namespace

// A null section, or a profile left out, becomes an empty profile. `laidOut` is written only once
// everything has passed.
Outcome CheckSharingPrivileges(const Json::Value& section, Json::Value* laidOut) {
    const char* name = "sharing_privileges";
    FlagMap profiles[kProfileCount];
    if (!section.isNull()) {
        if (!section.isObject()) return Refusal(name, "must be an object");
        for (const std::string& key : section.getMemberNames()) {
            // The length is tested first, so key[0] exists. "3" passes; "4", "00" and the empty
            // key do not. The digit then serves as the index: '2' - '0' is 2.
            if (key.size() != 1 || key[0] < '0' || key[0] >= '0' + kProfileCount)
                return Refusal(name, "profiles are \"0\" to \"3\", not \"" + key + "\"");
            if (!TakeFlags(section[key], &profiles[key[0] - '0']))
                return Refusal(name, "profile " + key + " maps ids (decimal text) to booleans");
        }
    }
    *laidOut = ProfilesAsJson(profiles);
    return Outcome{};
}

Outcome InitSharingPrivileges(const std::string& root, const Json::Value& laidOut) {
    FlagMap profiles[kProfileCount];
    TakeProfiles(laidOut, profiles);
    SharingDbSession session(root, true);
    if (!session.Db() || !ReplaceAllPrivileges(session, profiles))
        return Refusal("sharing_privileges", "cannot write the sharing-link store");
    return Outcome{};
}

Outcome DumpSharingPrivileges(const std::string& root, Json::Value* section) {
    const char* name = "sharing_privileges";
    SharingDbSession session(root, false);
    if (!session.Db()) return Unreadable(name, root);
    FlagMap profiles[kProfileCount];
    for (int profile = 0; profile < kProfileCount; ++profile)
        if (!ReadPrivileges(session, profile, &profiles[profile])) return Unreadable(name, root);
    *section = ProfilesAsJson(profiles);
    return Outcome{};
}

// A null section is laid out as {}, which InitSharingLimits turns into an empty table.
Outcome CheckSharingLimits(const Json::Value& section, Json::Value* laidOut) {
    const char* name = "sharing_limits";
    LimitMap limits;
    if (!section.isNull() && !section.isObject()) return Refusal(name, "must be an object");
    if (!section.isNull() && !TakeLimits(section, &limits))
        return Refusal(name, "maps user ids (decimal text) to 32-bit integers");
    *laidOut = LimitsAsJson(limits);
    return Outcome{};
}

Outcome InitSharingLimits(const std::string& root, const Json::Value& laidOut) {
    LimitMap limits;
    TakeLimits(laidOut, &limits);
    SharingDbSession session(root, true);
    if (!session.Db() || !ReplaceLimits(session, limits))
        return Refusal("sharing_limits", "cannot write the sharing-link store");
    return Outcome{};
}

Outcome DumpSharingLimits(const std::string& root, Json::Value* section) {
    SharingDbSession session(root, false);
    LimitMap limits;
    if (!session.Db() || !ReadLimits(session, &limits)) return Unreadable("sharing_limits", root);
    *section = LimitsAsJson(limits);
    return Outcome{};
}

}  // namespace qiro::standin
