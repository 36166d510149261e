// The state file's "users" and "groups" sections, both kept in the one users database.
#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"
#include "appliance/users/shadow_store.h"

#include <cerrno>
#include <set>

namespace standin {

namespace {

// The largest 32-bit unsigned value, held in a wider type so that 4294967296 is refused by the
// range check instead of wrapping to 0 in the cast to unsigned int.
constexpr long long kMaxId = 4294967295LL;
constexpr unsigned int kEveryoneGid = 100;

Outcome Refuse(const char* section, const std::string& why) {
    return Outcome{false, std::string(section) + ": " + why};
}

// The empty string, control bytes and DEL are refused; spaces and non-ASCII bytes pass. A missing
// member reads as null, which is not a string, so it is refused here too.
bool IsAccountName(const Json::Value& name) {
    if (!name.isString() || name.asString().empty()) return false;
    // The bytes are read as unsigned: as a signed char the UTF-8 byte 0xC3 would be negative,
    // below 0x20, and an accented name would be refused.
    for (unsigned char c : name.asString())
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// `item` must be an object, as getMemberNames throws on an array or a text; the callers test that
// first. `stray` is set only on a false return.
bool OnlyMembers(const Json::Value& item, const std::set<std::string>& allowed, std::string* stray) {
    for (const std::string& key : item.getMemberNames())
        if (!allowed.count(key)) {
            *stray = key;
            return false;
        }
    return true;
}

// Users: a name, a uid and a gid (100, everyone, when left out); names and uids unique. A
// "password" goes to the password store, hashed, never to the user database.
Outcome CheckUsers(const Json::Value& given, Json::Value* users) {
    if (!given.isArray()) return Refuse("users", "must be an array of {\"name\", \"uid\", \"gid\"}");
    std::set<std::string> names;
    std::set<unsigned int> uids;
    for (Json::ArrayIndex i = 0; i < given.size(); ++i) {
        // `item` is const, so looking up an absent member gives null and adds nothing to the
        // caller's section.
        const Json::Value& item = given[i];
        const std::string where = "user " + std::to_string(i);
        std::string stray;
        if (!item.isObject()) return Refuse("users", where + " is not an object");
        if (!OnlyMembers(item, {"name", "uid", "gid", "password"}, &stray))
            return Refuse("users", where + " has an unknown member \"" + stray + "\"");
        if (!IsAccountName(item["name"])) return Refuse("users", where + " has no account name");
        if (!JsonIntegerIn(item["uid"], 0, kMaxId))
            return Refuse("users", where + ": \"uid\" must be an integer from 0 to 4294967295");
        if (item.isMember("gid") && !JsonIntegerIn(item["gid"], 0, kMaxId))
            return Refuse("users", where + ": \"gid\" must be an integer from 0 to 4294967295");
        if (item.isMember("password") && (!item["password"].isString() || item["password"].asString().empty()))
            return Refuse("users", where + ": \"password\" must be a non-empty text");
        const std::string name = item["name"].asString();
        const unsigned int uid = static_cast<unsigned int>(item["uid"].asUInt64());
        // insert reports false in `second` when the value was there already. Names compare byte by
        // byte, so "Admin" and "admin" are two users.
        if (!names.insert(name).second) return Refuse("users", "the name \"" + name + "\" is used twice");
        if (!uids.insert(uid).second) return Refuse("users", "the uid " + std::to_string(uid) + " is used twice");
        // A fresh object with just these three members is what keeps the password out of the
        // database.
        Json::Value user(Json::objectValue);
        user["name"] = name;
        user["uid"] = uid;
        user["gid"] = item.isMember("gid") ? static_cast<unsigned int>(item["gid"].asUInt64()) : kEveryoneGid;
        users->append(user);
    }
    return Outcome{};
}

// Groups: a name, a gid and the names of their members; names unique.
Outcome CheckGroups(const Json::Value& given, Json::Value* groups) {
    if (!given.isArray()) return Refuse("groups", "must be an array of {\"name\", \"gid\", \"members\"}");
    std::set<std::string> names;
    for (Json::ArrayIndex i = 0; i < given.size(); ++i) {
        const Json::Value& item = given[i];
        const std::string where = "group " + std::to_string(i);
        std::string stray;
        if (!item.isObject()) return Refuse("groups", where + " is not an object");
        if (!OnlyMembers(item, {"name", "gid", "members"}, &stray))
            return Refuse("groups", where + " has an unknown member \"" + stray + "\"");
        if (!IsAccountName(item["name"])) return Refuse("groups", where + " has no group name");
        if (!JsonIntegerIn(item["gid"], 0, kMaxId))
            return Refuse("groups", where + ": \"gid\" must be an integer from 0 to 4294967295");
        // get returns a value, and binding it to this reference keeps it alive to the end of the
        // loop body. A group without "members" gets an empty array.
        const Json::Value& members = item.get("members", Json::Value(Json::arrayValue));
        if (!members.isArray()) return Refuse("groups", where + ": \"members\" must be an array of names");
        // Only the form of each name is checked: a member need not be a known user, and a repeated
        // one is kept.
        for (const Json::Value& member : members)
            if (!IsAccountName(member)) return Refuse("groups", where + ": a member is not a name");
        if (!names.insert(item["name"].asString()).second)
            return Refuse("groups", "the name \"" + item["name"].asString() + "\" is used twice");
        Json::Value group(Json::objectValue);
        group["name"] = item["name"];
        group["gid"] = static_cast<unsigned int>(item["gid"].asUInt64());
        group["members"] = members;
        groups->append(group);
    }
    return Outcome{};
}

// Writes one member of the database, keeping the other, under the store's lock.
Outcome StoreMember(const char* section, const std::string& root, const char* member, const Json::Value& value) {
    std::string path;
    if (!PathUnder(root, kUsersPath, &path)) return Refuse(section, "bad root");
    // The lock spans read and write. Without it, one process storing users and another storing
    // groups could both start from the old document, and the later write would undo the earlier
    // one.
    StoreLock lock(LockFileFor(root, "users"), true);
    if (!lock.Held()) return Refuse(section, "cannot lock the users database");
    Json::Value document(Json::objectValue);
    const JsonRead read = ReadJsonFile(path, &document);
    // A database that cannot be read is replaced; its failure stays on record all the same.
    if (read == JsonRead::kUnreadable || read == JsonRead::kCorrupt)
        RecordReadFailureWithErrno(read);
    // A missing file starts from an empty object, and so does valid JSON of another type, such as
    // an array, which could not be indexed by a member name.
    if (read != JsonRead::kRead || !document.isObject()) document = Json::Value(Json::objectValue);
    document[member] = value;
    if (!MakeDirectories(ParentFolder(path)) || !WriteJsonFileAtomically(path, document)) {
        RecordError(kErrIo, errno ? errno : EIO);
        return Refuse(section, "cannot write " + path);
    }
    return Outcome{};
}

// Null means failure (a bad root, an unreadable file, a document that is no object); an absent
// file or member gives an empty array instead, so the caller can tell failure from having no
// entries.
Json::Value DumpMember(const std::string& root, const char* member) {
    std::string path;
    Json::Value document;
    if (!PathUnder(root, kUsersPath, &path)) return Json::Value();
    const JsonRead read = ReadJsonFile(path, &document);
    if (read == JsonRead::kMissing) return Json::Value(Json::arrayValue);
    if (read != JsonRead::kRead) {
        RecordReadFailureWithErrno(read);
        return Json::Value();
    }
    if (!document.isObject()) return Json::Value();
    return document.get(member, Json::Value(Json::arrayValue));
}

}  // namespace

// A null section stores an empty list, replacing earlier users. CheckUsers sees the whole section
// before anything is written, so a refused one leaves the database as it was. InitShadow gets the
// raw section because the checked list no longer holds the passwords.
Outcome InitUsers(const std::string& root, const Json::Value& section) {
    Json::Value users(Json::arrayValue);
    if (!section.isNull()) {
        Outcome checked = CheckUsers(section, &users);
        if (!checked.ok) return checked;
    }
    Outcome stored = StoreMember("users", root, "users", users);
    if (!stored.ok) return stored;
    return InitShadow(root, section);
}

Json::Value DumpUsers(const std::string& root) { return DumpMember(root, "users"); }

Outcome InitGroups(const std::string& root, const Json::Value& section) {
    Json::Value groups(Json::arrayValue);
    if (!section.isNull()) {
        Outcome checked = CheckGroups(section, &groups);
        if (!checked.ok) return checked;
    }
    return StoreMember("groups", root, "groups", groups);
}

Json::Value DumpGroups(const std::string& root) { return DumpMember(root, "groups"); }

}  // namespace standin
