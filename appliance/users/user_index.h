// The appliance's user and group database (kUsersPath), as an in-process index: loaded once,
// reloaded only when the file changes (inode, size or modification time), so that a lookup
// costs one stat and one hash probe whatever the number of users.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qiro::standin {

// Each: 1 found, 0 not found, negative (error record set) when the database cannot be read.
// `request` is the request that runs now (OpenRequest(), 0 between requests): within one
// request the file is compared with the index once only. The settings never write the user
// database, so, unlike the kept store files, a writer's lock does not end that trust.
int FindUserByUid(unsigned long request, unsigned int uid, std::string* name, unsigned int* gid);
// Copies the account name NUL-terminated into `buffer`, cut to `size` - 1 bytes.
int CopyUserName(unsigned long request, unsigned int uid, char* buffer, int size);
int FindUserByName(unsigned long request, const std::string& name, unsigned int* uid);
int IsGroupMember(unsigned long request, const std::string& group, const std::string& user);

struct GroupOfUser {
    unsigned int gid;
    std::string name;
};
// The groups whose members name `user`, in the database's order (none for an unknown user).
int GroupsOfUser(unsigned long request, const std::string& user, std::vector<GroupOfUser>* groups);
int FindGroupByName(unsigned long request, const std::string& name, unsigned int* gid);
// Every user's and every group's name, in the database's order.
int AccountNames(unsigned long request, std::vector<std::string>* users, std::vector<std::string>* groups);
// The names of the users with `uids` and the groups with `gids` that the database knows (an id
// it does not know is left out; an id two entries hold is the first's), in one look.
int NamesOfIds(unsigned long request, const std::vector<unsigned int>& uids, const std::vector<unsigned int>& gids,
               std::map<unsigned int, std::string>* users, std::map<unsigned int, std::string>* groups);

}  // namespace qiro::standin
