#include "appliance/users/user_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/store_files.h"

#include <cerrno>

namespace qiro::standin {

bool LoadUserDatabase(const std::string& path, Json::Value* document) { return LoadObjectFile(path, document); }

bool StoreUserDatabaseMember(const std::string& root, const std::string& path,
                             const char* member, const Json::Value& value) {
    StoreLock lock(LockFileFor(root, kUsersLock), true);
    if (!lock.Held()) return false;
    Json::Value document;
    if (!LoadUserDatabase(path, &document)) document = Json::Value(Json::objectValue);
    document[member] = value;
    if (MakeDirectories(ParentFolder(path)) && WriteJsonFileAtomically(path, document)) return true;
    return RecordIoFailure();
}

}  // namespace qiro::standin
