// The user and group database, kUsersPath: {"users": [{"name", "uid", "gid"}, ...],
// "groups": [{"name", "gid", "members"}, ...]}. The lookups go through user_index.h.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::standin {

// The database at the host path `path`; a missing file is an empty one (an object without
// members). False, with the error record set (errno saying why), when it cannot be read or
// is not an object.
bool LoadUserDatabase(const std::string& path, Json::Value* document);

// Replaces one member ("users" or "groups") under the store's lock of `root`, keeping the
// other. A database that cannot be read is replaced; its failure stays on record all the same.
bool StoreUserDatabaseMember(const std::string& root, const std::string& path,
                             const char* member, const Json::Value& value);

}  // namespace qiro::standin
