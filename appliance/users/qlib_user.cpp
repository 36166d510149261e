// The user and group database calls: every lookup goes through the in-process index.
#include "platform/qlib_user.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/users/user_index.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;

namespace {

// Membership of this group is what makes an administrator; when the database has no such group,
// the answer is 0 for everyone.
constexpr const char* kAdministratorsGroup = "administrators";

// Builds the JSON form of a user for the argument list. A null pointer becomes a null value, so it
// is not dereferenced.
Json::Value UserArg(const QIRO_USER* user) {
    if (!user) return Json::Value();
    Json::Value value(Json::objectValue);
    value["uid"] = user->uid;
    value["gid"] = user->gid;
    value["name"] = TextArg(user->name);
    return value;
}

// Tells an absent user from a failed lookup: both end as -1, but only this one puts kErrNotFound
// and ENOENT on record.
int NotFound() {
    qiro::standin::RecordError(qiro::standin::kErrNotFound, ENOENT);
    return -1;
}

}  // namespace

extern "C" int QIROUserGetByUID(unsigned int uid, QIRO_USER** user) {
    return PlatformCall(qiro::standin::Call::kQIROUserGetByUID, [&] { return ArgList({uid}); }, FaultAsInt, [&] {
        if (!user) return qiro::standin::BadArgument();
        std::string name;
        unsigned int gid = 0;
        // The name is copied out while the index is locked, so a later rebuild of the index cannot
        // change it under this call.
        const int found = qiro::standin::FindUserByUid(qiro::standin::OpenRequest(), uid, &name, &gid);
        if (found < 0) return -1;
        if (found == 0) return NotFound();
        // The caller owns the record and its name. Both come from malloc, which strdup uses too,
        // to match the free calls in QIROUserFree.
        QIRO_USER* record = static_cast<QIRO_USER*>(std::malloc(sizeof(QIRO_USER)));
        char* copy = record ? strdup(name.c_str()) : nullptr;
        // One test covers both allocations: without a record the copy is null as well, and free
        // accepts null.
        if (!copy) {
            std::free(record);
            qiro::standin::RecordError(qiro::standin::kErrNoMemory, ENOMEM);
            return -1;
        }
        record->uid = uid;
        record->gid = gid;
        record->name = copy;
        *user = record;
        return 0;
    });
}

extern "C" int QLIBUserRealNameGet(unsigned int uid, char* buffer, int size) {
    return PlatformCall(qiro::standin::Call::kQLIBUserRealNameGet, [&] { return ArgList({uid, size}); }, FaultAsInt, [&] {
        // CopyUserName subtracts one from the size for the terminator, so at least 1 is needed; a
        // size of exactly 1 gives an empty text.
        if (!buffer || size < 1) return qiro::standin::BadArgument();
        const int found = qiro::standin::CopyUserName(qiro::standin::OpenRequest(), uid, buffer, size);
        if (found < 0) return -1;
        return found == 0 ? NotFound() : 0;
    });
}

extern "C" void QIROUserFree(QIRO_USER* user) {
    qiro::standin::UnstoppableCall(qiro::standin::Call::kQIROUserFree, [&] { return ArgList({UserArg(user)}); }, [&] {
        if (!user) return;
        // The name is reached through the record, so it has to be freed first.
        std::free(user->name);
        std::free(user);
    });
}

extern "C" int QLIBGroupIsAdminGroupMem(const char* user, int flags) {
    auto args = [&] { return ArgList({TextArg(user), flags}); };
    return PlatformCall(qiro::standin::Call::kQLIBGroupIsAdminGroupMem, args, FaultAsInt, [&] {
        if (!user) return qiro::standin::BadArgument();
        // Gives 1 for a member, 0 for a non-member or unknown name and -1 on failure. The flags go
        // into the argument list and do not affect the answer.
        return qiro::standin::IsGroupMember(qiro::standin::OpenRequest(), kAdministratorsGroup, user);
    });
}
