// `QIRO::SharingLinkUtils`, the platform's sharing-link store, over the store's database.
#include "platform/sharing_link_utils.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/root.h"
#include "appliance/sharing/sharing_db.h"
#include "appliance/sharing/sharing_store.h"

#include <cstring>

using standin::ArgList;
using standin::FaultAsBool;
using standin::PlatformCall;

namespace QIRO {
namespace {

// The profile's number, also for a value outside the enumeration that a caller cast into it:
// read as bytes, so that checking it is no load of an invalid enumerator.
int ProfileValue(_tag_sharing_priv_profile profile) {
    static_assert(sizeof(profile) == sizeof(int), "the profile is passed as an int");
    int value;
    std::memcpy(&value, &profile, sizeof(value));
    return value;
}

bool ValidProfile(int profile) { return profile >= 0 && profile < standin::kProfileCount; }

Json::Value ChangesArg(const std::map<std::string, std::string>& changes) {
    Json::Value arg(Json::objectValue);
    for (const auto& change : changes) arg[change.first] = change.second;
    return arg;
}

bool Refuse(unsigned int code, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    standin::RecordError(code, 0, file, line);
    return false;
}

}  // namespace

bool SharingLinkUtils::GetSharingPriv(_tag_sharing_priv_profile profile,
                                      std::map<unsigned int, bool>& flags) {
    const int number = ProfileValue(profile);
    auto args = [&] { return ArgList({number}); };
    return PlatformCall(standin::Call::kSharingGetSharingPriv, args, FaultAsBool, [&] {
        if (!ValidProfile(number)) return Refuse(standin::kErrBadArgument);
        standin::SharingDbSession session(standin::ApplianceRoot(), false);
        return session.Db() && standin::ReadPrivileges(session, number, &flags);
    });
}

bool SharingLinkUtils::SetSharingPriv(_tag_sharing_priv_profile profile,
                                      const std::map<std::string, std::string>& changes) {
    const int number = ProfileValue(profile);
    auto args = [&] { return ArgList({number, ChangesArg(changes)}); };
    return PlatformCall(standin::Call::kSharingSetSharingPriv, args, FaultAsBool, [&] {
        standin::FlagMap flags;
        if (!ValidProfile(number) || !standin::ParseChangeMap(changes, &flags))
            return Refuse(standin::kErrBadArgument);
        standin::SharingDbSession session(standin::ApplianceRoot(), false);
        return session.Db() && standin::StorePrivileges(session, number, flags);
    });
}

bool SharingLinkUtils::GetSharingLimit(std::map<unsigned int, int>& limits) {
    return PlatformCall(standin::Call::kSharingGetSharingLimit, [] { return ArgList({}); }, FaultAsBool, [&] {
        standin::SharingDbSession session(standin::ApplianceRoot(), false);
        return session.Db() && standin::ReadLimits(session, &limits);
    });
}

bool SharingLinkUtils::SetSharingLimit(Json::Value list) {
    auto args = [&] { return ArgList({list}); };
    return PlatformCall(standin::Call::kSharingSetSharingLimit, args, FaultAsBool, [&] {
        if (list.isNull()) return true;  // no list sent: the stored limits stay
        standin::LimitMap limits;
        if (!standin::ParseLimitList(list, &limits)) return Refuse(standin::kErrBadArgument);
        standin::SharingDbSession session(standin::ApplianceRoot(), false);
        return session.Db() && standin::ReplaceLimits(session, limits);
    });
}

}  // namespace QIRO
