// The user and group database calls: every lookup goes through the in-process index.
#include "platform/qlib_user.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/users/user_index.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using standin::ArgList;
using standin::BoundaryCall;
using standin::TextArg;

namespace {

constexpr const char* kAdministratorsGroup = "administrators";

Json::Value UserArg(const QIRO_USER* user) {
    if (!user) return Json::Value();
    Json::Value value(Json::objectValue);
    value["uid"] = user->uid;
    value["gid"] = user->gid;
    value["name"] = TextArg(user->name);
    return value;
}

int NotFound() {
    standin::RecordError(standin::kErrNotFound, ENOENT);
    return -1;
}

}  // namespace

extern "C" int QIROUserGetByUID(unsigned int uid, QIRO_USER** user) {
    BoundaryCall call("QIROUserGetByUID", [&] { return ArgList({uid}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!user) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    std::string name;
    unsigned int gid = 0;
    const int found = standin::FindUserByUid(uid, &name, &gid);
    if (found < 0) return call.Return(-1);
    if (found == 0) return call.Return(NotFound());
    QIRO_USER* record = static_cast<QIRO_USER*>(std::malloc(sizeof(QIRO_USER)));
    char* copy = record ? strdup(name.c_str()) : nullptr;
    if (!copy) {
        std::free(record);
        standin::RecordError(standin::kErrNoMemory, ENOMEM);
        return call.Return(-1);
    }
    record->uid = uid;
    record->gid = gid;
    record->name = copy;
    *user = record;
    return call.Return(0);
}

extern "C" int QLIBUserRealNameGet(unsigned int uid, char* buffer, int size) {
    BoundaryCall call("QLIBUserRealNameGet", [&] { return ArgList({uid, size}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!buffer || size < 1) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    const int found = standin::CopyUserName(uid, buffer, size);
    if (found < 0) return call.Return(-1);
    return call.Return(found == 0 ? NotFound() : 0);
}

extern "C" void QIROUserFree(QIRO_USER* user) {
    BoundaryCall call("QIROUserFree", [&] { return ArgList({UserArg(user)}); });
    // A planned free still frees: a leak would only hide the caller's own faults.
    call.Fault();
    if (user) {
        std::free(user->name);
        std::free(user);
    }
    call.ReturnNothing();
}

extern "C" int QLIBGroupIsAdminGroupMem(const char* user, int flags) {
    BoundaryCall call("QLIBGroupIsAdminGroupMem", [&] { return ArgList({TextArg(user), flags}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!user) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    return call.Return(standin::IsGroupMember(kAdministratorsGroup, user));
}
