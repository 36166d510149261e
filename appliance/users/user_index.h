// The appliance's user and group database (kUsersPath), as an in-process index: loaded once,
// reloaded only when the file changes (inode, size or modification time), so that a lookup
// costs one stat and one hash probe whatever the number of users.
#pragma once

#include <string>

namespace standin {

// Each: 1 found, 0 not found, negative (error record set) when the database cannot be read.
// `request` is the request whose checks may be trusted (TrustedRequest(), or 0 for none):
// within it the file is compared with the index once only.
int FindUserByUid(unsigned long request, unsigned int uid, std::string* name, unsigned int* gid);
// Copies the account name NUL-terminated into `buffer`, cut to `size` - 1 bytes.
int CopyUserName(unsigned long request, unsigned int uid, char* buffer, int size);
int FindUserByName(unsigned long request, const std::string& name, unsigned int* uid);
int IsGroupMember(unsigned long request, const std::string& group, const std::string& user);

}  // namespace standin
