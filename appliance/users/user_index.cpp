#include "appliance/users/user_index.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/users/user_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qiro::standin {

namespace {

struct User {
    std::string name;
    unsigned int uid;
    unsigned int gid;
};

// Which file the index was built from: a rewrite renames a new inode into place.
struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;

    bool operator==(const FileIdentity& other) const {
        return present == other.present && device == other.device && inode == other.inode &&
               size == other.size && mtimeSeconds == other.mtimeSeconds &&
               mtimeNanoseconds == other.mtimeNanoseconds;
    }
};

struct Group {
    std::string name;
    unsigned int gid;
};

struct Index {
    bool built = false;
    std::string path;
    FileIdentity identity;
    std::vector<User> users;
    std::unordered_map<unsigned int, size_t> byUid;
    std::unordered_map<std::string, size_t> byName;
    std::unordered_map<std::string, std::unordered_set<std::string>> groupMembers;
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> groupByName;
    // user name -> the groups that list it, each once, in the database's order
    std::unordered_map<std::string, std::vector<size_t>> groupsOfUser;
    unsigned long checkedInRequest = 0;  // the request in which the file was last compared
};

std::mutex gIndexMutex;
Index gIndex;  // guarded by gIndexMutex

bool Identify(const std::string& path, FileIdentity* identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            RecordError(kErrIo, errno);
            return false;
        }
        *identity = FileIdentity();
        return true;
    }
    identity->present = true;
    identity->device = info.st_dev;
    identity->inode = info.st_ino;
    identity->size = info.st_size;
    identity->mtimeSeconds = static_cast<long long>(info.st_mtim.tv_sec);
    identity->mtimeNanoseconds = info.st_mtim.tv_nsec;
    return true;
}

void AddUsers(const Json::Value& users, Index* index) {
    if (!users.isArray()) return;
    for (const Json::Value& item : users) {
        if (!item.isObject() || !item["name"].isString() || !item["uid"].isUInt()) continue;
        User user{item["name"].asString(), item["uid"].asUInt(), item["gid"].isUInt() ? item["gid"].asUInt() : 0u};
        index->byUid.emplace(user.uid, index->users.size());
        index->byName.emplace(user.name, index->users.size());
        index->users.push_back(std::move(user));
    }
}

void AddGroups(const Json::Value& groups, Index* index) {
    if (!groups.isArray()) return;
    for (const Json::Value& group : groups) {
        if (!group.isObject() || !group["name"].isString()) continue;
        const std::string name = group["name"].asString();
        // A name written twice is one group: the first entry's gid, both entries' members.
        auto known = index->groupByName.emplace(name, index->groups.size());
        if (known.second) index->groups.push_back(Group{name, group["gid"].isUInt() ? group["gid"].asUInt() : 0u});
        const size_t at = known.first->second;
        std::unordered_set<std::string>& members = index->groupMembers[name];
        if (!group["members"].isArray()) continue;
        for (const Json::Value& member : group["members"])
            if (member.isString() && members.insert(member.asString()).second)
                index->groupsOfUser[member.asString()].push_back(at);
    }
}

bool Build(const std::string& path, const FileIdentity& identity, Index* index) {
    Index fresh;
    fresh.path = path;
    fresh.identity = identity;
    if (identity.present) {
        Json::Value document;
        if (!LoadUserDatabase(path, &document)) return false;
        AddUsers(document["users"], &fresh);
        AddGroups(document["groups"], &fresh);
    }
    fresh.built = true;
    *index = std::move(fresh);
    return true;
}

// The index of the current root's database, rebuilt when the file is not the one it was
// built from. Called with gIndexMutex held.
const Index* CurrentIndex(unsigned long request) {
    // Within one request the file is compared once: a "get" asks for every user's name.
    if (gIndex.built && request != 0 && gIndex.checkedInRequest == request) return &gIndex;
    std::string path;
    if (!ResolvePath(kUsersPath, &path)) return nullptr;
    FileIdentity identity;
    if (!Identify(path, &identity)) return nullptr;
    if (!(gIndex.built && gIndex.path == path && gIndex.identity == identity) &&
        !Build(path, identity, &gIndex))
        return nullptr;
    gIndex.checkedInRequest = request;
    return &gIndex;
}

const User* ByUid(const Index& index, unsigned int uid) {
    auto found = index.byUid.find(uid);
    return found == index.byUid.end() ? nullptr : &index.users[found->second];
}

}  // namespace

int FindUserByUid(unsigned long request, unsigned int uid, std::string* name, unsigned int* gid) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    const User* user = ByUid(*index, uid);
    if (!user) return 0;
    *name = user->name;
    *gid = user->gid;
    return 1;
}

int CopyUserName(unsigned long request, unsigned int uid, char* buffer, int size) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    const User* user = ByUid(*index, uid);
    if (!user) return 0;
    const size_t copied = user->name.size() < static_cast<size_t>(size) ? user->name.size()
                                                                         : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, user->name.data(), copied);
    buffer[copied] = '\0';
    return 1;
}

int FindUserByName(unsigned long request, const std::string& name, unsigned int* uid) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    auto found = index->byName.find(name);
    if (found == index->byName.end()) return 0;
    *uid = index->users[found->second].uid;
    return 1;
}

int IsGroupMember(unsigned long request, const std::string& group, const std::string& user) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    auto found = index->groupMembers.find(group);
    return found != index->groupMembers.end() && found->second.count(user) ? 1 : 0;
}

int GroupsOfUser(unsigned long request, const std::string& user, std::vector<GroupOfUser>* groups) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    groups->clear();
    auto found = index->groupsOfUser.find(user);
    if (found == index->groupsOfUser.end()) return 1;
    for (size_t at : found->second) groups->push_back(GroupOfUser{index->groups[at].gid, index->groups[at].name});
    return 1;
}

int FindGroupByName(unsigned long request, const std::string& name, unsigned int* gid) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    auto found = index->groupByName.find(name);
    if (found == index->groupByName.end()) return 0;
    *gid = index->groups[found->second].gid;
    return 1;
}

int AccountNames(unsigned long request, std::vector<std::string>* users, std::vector<std::string>* groups) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    users->clear();
    groups->clear();
    for (const User& user : index->users) users->push_back(user.name);
    for (const Group& group : index->groups) groups->push_back(group.name);
    return 1;
}

}  // namespace qiro::standin
