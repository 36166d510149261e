// The state file's "sharing_privileges" ({"0": {"7": true}, "1": {}, "2": {}, "3": {}}) and
// "sharing_limits" ({"7": 5}) sections.
#include "appliance/core/json_file.h"
#include "appliance/sharing/sharing_db.h"
#include "appliance/sharing/sharing_store.h"
#include "appliance/state/sections.h"

#include <cstdint>
#include <string>

namespace standin {
namespace {

Outcome Refuse(const char* section, const std::string& why) {
    return Outcome{false, std::string(section) + ": " + why};
}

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
        if (!ParseIdText(key, &uid) || !JsonIntegerIn(section[key], INT32_MIN, INT32_MAX, &limit) ||
            !out->emplace(uid, static_cast<int>(limit)).second)
            return false;
    }
    return true;
}

}  // namespace

Outcome InitSharingPrivileges(const std::string& root, const Json::Value& section) {
    const char* name = "sharing_privileges";
    FlagMap profiles[kProfileCount];
    if (!section.isNull()) {
        if (!section.isObject()) return Refuse(name, "must be an object");
        for (const std::string& key : section.getMemberNames()) {
            if (key.size() != 1 || key[0] < '0' || key[0] >= '0' + kProfileCount)
                return Refuse(name, "profiles are \"0\" to \"3\", not \"" + key + "\"");
            if (!TakeFlags(section[key], &profiles[key[0] - '0']))
                return Refuse(name, "profile " + key + " maps ids (decimal text) to booleans");
        }
    }
    SharingDbSession session(root, true);
    if (!session.Db() || !ReplaceAllPrivileges(session.Db(), profiles))
        return Refuse(name, "cannot write the sharing-link store");
    return Outcome{};
}

Json::Value DumpSharingPrivileges(const std::string& root) {
    SharingDbSession session(root, false);
    if (!session.Db()) return Json::Value();
    Json::Value section(Json::objectValue);
    for (int profile = 0; profile < kProfileCount; ++profile) {
        FlagMap flags;
        if (!ReadPrivileges(session.Db(), profile, &flags)) return Json::Value();
        Json::Value ids(Json::objectValue);
        for (const auto& entry : flags) ids[std::to_string(entry.first)] = entry.second;
        section[std::to_string(profile)] = ids;
    }
    return section;
}

Outcome InitSharingLimits(const std::string& root, const Json::Value& section) {
    const char* name = "sharing_limits";
    LimitMap limits;
    if (!section.isNull() && !section.isObject()) return Refuse(name, "must be an object");
    if (!section.isNull() && !TakeLimits(section, &limits))
        return Refuse(name, "maps user ids (decimal text) to 32-bit integers");
    SharingDbSession session(root, true);
    if (!session.Db() || !ReplaceLimits(session.Db(), limits))
        return Refuse(name, "cannot write the sharing-link store");
    return Outcome{};
}

Json::Value DumpSharingLimits(const std::string& root) {
    SharingDbSession session(root, false);
    LimitMap limits;
    if (!session.Db() || !ReadLimits(session.Db(), &limits)) return Json::Value();
    Json::Value section(Json::objectValue);
    for (const auto& entry : limits) section[std::to_string(entry.first)] = entry.second;
    return section;
}

}  // namespace standin
