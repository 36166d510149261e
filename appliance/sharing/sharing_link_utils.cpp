// `QIRO::SharingLinkUtils`, the platform's sharing-link store, over the store's database.
#include "platform/sharing_link_utils.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/root.h"
#include "appliance/sharing/sharing_db.h"
#include "appliance/sharing/sharing_store.h"

#include <cstring>

using qiro::standin::ArgList;
using qiro::standin::FaultAsBool;
using qiro::standin::PlatformCall;

namespace QIRO {
namespace {

// The profile's number, also for a value outside the enumeration that a caller cast into it:
// read as bytes, so that checking it is no load of an invalid enumerator.
int ProfileValue(_tag_sharing_priv_profile profile) {
    // The copy below fills an int with exactly sizeof(value) bytes, so the enumeration must have
    // that size.
    static_assert(sizeof(profile) == sizeof(int), "the profile is passed as an int");
    int value;
    std::memcpy(&value, &profile, sizeof(value));
    return value;
}

bool ValidProfile(int profile) { return profile >= 0 && profile < qiro::standin::kProfileCount; }

Json::Value ChangesArg(const std::map<std::string, std::string>& changes) {
    Json::Value arg(Json::objectValue);
    for (const auto& change : changes) arg[change.first] = change.second;
    return arg;
}

bool Refuse(unsigned int code, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    qiro::standin::RecordError(code, 0, file, line);
    return false;
}

}  // namespace

bool SharingLinkUtils::GetSharingPriv(_tag_sharing_priv_profile profile,
                                      std::map<unsigned int, bool>& flags) {
    const int number = ProfileValue(profile);
    auto args = [&] { return ArgList({number}); };
    return PlatformCall(qiro::standin::Call::kSharingGetSharingPriv, args, FaultAsBool, [&] {
        if (!ValidProfile(number)) return Refuse(qiro::standin::kErrBadArgument);
        qiro::standin::SharingDbSession session(qiro::standin::ApplianceRoot(), false);
        return session.Db() && qiro::standin::ReadPrivileges(session, number, &flags);
    });
}

bool SharingLinkUtils::SetSharingPriv(_tag_sharing_priv_profile profile,
                                      const std::map<std::string, std::string>& changes) {
    const int number = ProfileValue(profile);
    auto args = [&] { return ArgList({number, ChangesArg(changes)}); };
    return PlatformCall(qiro::standin::Call::kSharingSetSharingPriv, args, FaultAsBool, [&] {
        qiro::standin::FlagMap flags;
        if (!ValidProfile(number) || !qiro::standin::ParseChangeMap(changes, &flags))
            return Refuse(qiro::standin::kErrBadArgument);
        qiro::standin::SharingDbSession session(qiro::standin::ApplianceRoot(), false);
        return session.Db() && qiro::standin::StorePrivileges(session, number, flags);
    });
}

bool SharingLinkUtils::GetSharingLimit(std::map<unsigned int, int>& limits) {
    return PlatformCall(qiro::standin::Call::kSharingGetSharingLimit, [] { return ArgList({}); }, FaultAsBool, [&] {
        qiro::standin::SharingDbSession session(qiro::standin::ApplianceRoot(), false);
        return session.Db() && qiro::standin::ReadLimits(session, &limits);
    });
}

bool SharingLinkUtils::SetSharingLimit(Json::Value list) {
    auto args = [&] { return ArgList({list}); };
    return PlatformCall(qiro::standin::Call::kSharingSetSharingLimit, args, FaultAsBool, [&] {
        if (list.isNull()) return true;  // no list sent: the stored limits stay
        qiro::standin::LimitMap limits;
        if (!qiro::standin::ParseLimitList(list, &limits)) return Refuse(qiro::standin::kErrBadArgument);
        qiro::standin::SharingDbSession session(qiro::standin::ApplianceRoot(), false);
        return session.Db() && qiro::standin::ReplaceLimits(session, limits);
    });
}

}  // namespace QIRO
