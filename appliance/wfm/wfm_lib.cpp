// The file manager's library: file-creation mask, identity switch and its error codes.
//
// WfmParseErrnoToError maps an errno value to the file manager's code 0x1000 + errno (0 for
// 0 or a negative value, 0x1000 for a value beyond 0xFFFF); the two texts do not change it.
#include "platform/wfm_lib.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/users/user_index.h"
#include "appliance/wfm/wfm_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;

namespace {

constexpr int kErrnoCodeBase = 0x1000;

std::mutex gIdentityMutex;
std::string gApplianceUser;  // guarded by gIdentityMutex

int SwitchTo(int how, const char* user) {
    if (how != 0 || !user) return qiro::standin::BadArgument();
    unsigned int uid = 0;
    const int found = qiro::standin::FindUserByName(qiro::standin::OpenRequest(), user, &uid);
    if (found < 0) return -1;
    if (found == 0) {
        qiro::standin::RecordError(qiro::standin::kErrNoSuchUser, ENOENT);
        return -1;
    }
    std::lock_guard<std::mutex> guard(gIdentityMutex);
    gApplianceUser = user;
    return 0;
}

}  // namespace

namespace qiro::standin {

std::string CurrentApplianceUser() {
    std::lock_guard<std::mutex> guard(gIdentityMutex);
    return gApplianceUser;
}

}  // namespace qiro::standin

extern "C" unsigned int WfmLibUmask(void) {
    // The file manager sets every mode explicitly.
    return PlatformCall(qiro::standin::Call::kWfmLibUmask, [] { return ArgList({}); }, qiro::standin::FaultAsUInt,
                        [] { return static_cast<unsigned int>(::umask(0)); });
}

extern "C" void WfmLibRestoreUmask(unsigned int mask) {
    qiro::standin::SkippableCall(qiro::standin::Call::kWfmLibRestoreUmask, [&] { return ArgList({mask}); },
                           [&] { ::umask(static_cast<mode_t>(mask & 0777)); });
}

extern "C" int WfmLibUGIDSet(int how, const char* user) {
    return PlatformCall(qiro::standin::Call::kWfmLibUGIDSet, [&] { return ArgList({how, TextArg(user)}); }, FaultAsInt,
                        [&] { return SwitchTo(how, user); });
}

extern "C" int WfmLibGetErr(void) {
    return PlatformCall(qiro::standin::Call::kWfmLibGetErr, [] { return ArgList({}); }, FaultAsInt,
                        [] { return static_cast<int>(qiro::standin::LastError().code); });
}

extern "C" int WfmParseErrnoToError(int error, const char* first, const char* second) {
    auto args = [&] { return ArgList({error, TextArg(first), TextArg(second)}); };
    return PlatformCall(qiro::standin::Call::kWfmParseErrnoToError, args, FaultAsInt, [&] {
        if (error <= 0) return 0;
        return kErrnoCodeBase + (error <= 0xFFFF ? error : 0);
    });
}
