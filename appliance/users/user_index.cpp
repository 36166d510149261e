#include "appliance/users/user_index.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/layout.h"
#include "appliance/core/json_file.h"
#include "appliance/core/root.h"
#include "common/durable_file.h"
#include "common/json_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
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

    // Size and modification time count besides the inode, because a file system may reuse the
    // inode number of a removed file.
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
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> groupByName;
    std::unordered_map<unsigned int, size_t> groupByGid;
    // member name -> the groups that list it, each once, in the database's order; also what
    // tells whether a group lists a name (a name is in few groups, a group may list many)
    std::unordered_map<std::string, std::vector<size_t>> groupsOfUser;
    unsigned long checkedInRequest = 0;  // the request in which the file was last compared
};

std::mutex gIndexMutex;
Index gIndex;  // guarded by gIndexMutex

// A missing file is a valid identity with present false; any other stat error fails and sets the
// error record.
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

void AddUser(const std::string& name, const Json::Value& uid, const Json::Value& gid, Index* index) {
    if (!uid.isUInt()) return;
    User user{name, uid.asUInt(), gid.isUInt() ? gid.asUInt() : 0u};
    index->byUid.emplace(user.uid, index->users.size());
    index->byName.emplace(user.name, index->users.size());
    index->users.push_back(std::move(user));
}

void AddGroup(const std::string& name, const Json::Value& gid, std::vector<std::string>* members, Index* index) {
    // A name written twice is one group: the first entry's gid, both entries' members.
    auto known = index->groupByName.emplace(name, index->groups.size());
    const bool merged = !known.second;
    const size_t at = known.first->second;
    if (!merged) {
        index->groups.push_back(Group{name, gid.isUInt() ? gid.asUInt() : 0u});
        if (gid.isUInt()) index->groupByGid.emplace(gid.asUInt(), at);
    }
    for (std::string& member : *members) {
        std::vector<size_t>& groups = index->groupsOfUser[std::move(member)];
        // A new group is the newest any list holds: a second mention of a member is its last.
        const bool listed = merged ? std::find(groups.begin(), groups.end(), at) != groups.end()
                                   : !groups.empty() && groups.back() == at;
        if (!listed) groups.push_back(at);
    }
}

// The database's text read into the index without a tree of values: {"users": [{"name",
// "uid", "gid"}...], "groups": [{"name", "gid", "members": [NAME...]}...]}, whatever the order
// of the keys. An entry without a text "name" is skipped, and a user without a "uid" that is a
// whole number in range; so are members that are no text, and every other key.
class DatabaseReader : public qiro::common::JsonEvents {
public:
    explicit DatabaseReader(Index* index) : index_(index) {}
    bool RootIsObject() const { return rootIsObject_; }

    void BeginObject() override {
        if (depth_ == 0) rootIsObject_ = true;
        if (depth_ == 2 && inList_) StartEntry();
        ++depth_;
    }
    void Key(const std::string& key) override {
        if (depth_ == 1) section_ = key == "users" ? kUsers : key == "groups" ? kGroups : kOther;
        if (depth_ == 3) field_ = key;
    }
    void EndObject() override {
        --depth_;
        if (depth_ == 2 && inEntry_) EndEntry();
    }
    void BeginArray() override {
        if (depth_ == 1) inList_ = section_ != kOther;
        if (depth_ == 3 && inEntry_ && section_ == kGroups && field_ == "members") inMembers_ = true;
        ++depth_;
    }
    void EndArray() override {
        --depth_;
        if (depth_ == 1) inList_ = false;
        if (depth_ == 3) inMembers_ = false;
    }
    void Text(const std::string& text) override {
        if (depth_ == 3 && inEntry_ && field_ == "name") {
            name_ = text;
            named_ = true;
        }
        if (depth_ == 4 && inMembers_) members_.push_back(text);
    }
    void Scalar(const Json::Value& value) override {
        if (depth_ != 3 || !inEntry_) return;
        if (field_ == "uid") uid_ = value;
        if (field_ == "gid") gid_ = value;
    }

private:
    enum Section { kOther, kUsers, kGroups };

    void StartEntry() {
        inEntry_ = true;
        named_ = false;
        uid_ = Json::Value();
        gid_ = Json::Value();
        members_.clear();
        field_.clear();
    }
    void EndEntry() {
        inEntry_ = false;
        if (!named_) return;
        if (section_ == kUsers) AddUser(name_, uid_, gid_, index_);
        if (section_ == kGroups) AddGroup(name_, gid_, &members_, index_);
    }

    Index* index_;
    int depth_ = 0;  // the arrays and objects open now
    bool rootIsObject_ = false;
    Section section_ = kOther;
    bool inList_ = false;     // in the array of "users" or "groups"
    bool inEntry_ = false;    // in one user's or group's object
    bool inMembers_ = false;  // in a group's "members"
    std::string field_;
    bool named_ = false;
    std::string name_;
    Json::Value uid_, gid_;
    std::vector<std::string> members_;
};

// A missing file is an empty database; one that cannot be read, or is no object, is a failure
// on record (errno saying why), as for every store of one object.
bool ReadDatabase(const std::string& path, Index* index) {
    std::string text;
    // Read past the file cache: the index is what is kept of this file.
    switch (qiro::common::ReadWholeFile(path, &text)) {
        case qiro::common::ReadResult::kMissing: return true;
        case qiro::common::ReadResult::kFailed: return RecordReadFailureWithErrno(JsonRead::kUnreadable);
        case qiro::common::ReadResult::kRead: break;
    }
    DatabaseReader reader(index);
    if (!qiro::common::ReadStoredJsonEvents(text, &reader) || !reader.RootIsObject())
        return RecordReadFailureWithErrno(JsonRead::kCorrupt);
    return true;
}

bool Build(const std::string& path, const FileIdentity& identity, Index* index) {
    Index fresh;
    fresh.path = path;
    fresh.identity = identity;
    if (identity.present && !ReadDatabase(path, &fresh)) return false;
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

// The pointer leads into the index and holds only while gIndexMutex is held, because a rebuild
// replaces the vector.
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
    auto named = index->groupByName.find(group);
    auto listed = index->groupsOfUser.find(user);
    if (named == index->groupByName.end() || listed == index->groupsOfUser.end()) return 0;
    const std::vector<size_t>& groups = listed->second;
    return std::find(groups.begin(), groups.end(), named->second) != groups.end() ? 1 : 0;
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

int NamesOfIds(unsigned long request, const std::vector<unsigned int>& uids, const std::vector<unsigned int>& gids,
               std::map<unsigned int, std::string>* users, std::map<unsigned int, std::string>* groups) {
    std::lock_guard<std::mutex> guard(gIndexMutex);
    const Index* index = CurrentIndex(request);
    if (!index) return -1;
    users->clear();
    groups->clear();
    for (unsigned int uid : uids)
        if (const User* user = ByUid(*index, uid)) users->emplace(uid, user->name);
    for (unsigned int gid : gids) {
        auto found = index->groupByGid.find(gid);
        if (found != index->groupByGid.end()) groups->emplace(gid, index->groups[found->second].name);
    }
    return 1;
}

}  // namespace qiro::standin
