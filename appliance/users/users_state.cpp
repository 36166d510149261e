// The state file's "users" and "groups" sections, both kept in the one users database.
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"
#include "appliance/users/shadow_store.h"
#include "appliance/users/user_store.h"

#include <cstdio>
#include <set>

namespace qiro::standin {

namespace {

// The largest 32-bit unsigned value, held in a wider type so that 4294967296 is refused by the
// range check instead of wrapping to 0 in the cast to unsigned int.
constexpr long long kMaxId = 4294967295LL;
constexpr unsigned int kEveryoneGid = 100;

// Why `name` cannot be an account's name ("no account name", "a control character (U+000A)
// in its name"); empty when it can.
std::string NameFault(const Json::Value& name, const std::string& missing) {
    if (!name.isString() || name.asString().empty()) return missing;
    for (unsigned char c : name.asString()) {
        if (c >= 0x20 && c != 0x7F) continue;
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned int>(c));
        return std::string("a control character (") + code + ") in its name";
    }
    return "";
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
// "password" stays in what is laid out only until InitUsers hands it to the password store,
// hashed; it never reaches the user database.
Outcome CheckUserList(const Json::Value& given, Json::Value* users) {
    if (!given.isArray()) return Refusal("users", "must be an array of {\"name\", \"uid\", \"gid\"}");
    std::set<std::string> names;
    std::set<unsigned int> uids;
    for (Json::ArrayIndex i = 0; i < given.size(); ++i) {
        const Json::Value& item = given[i];
        const std::string where = "user " + std::to_string(i);
        std::string stray;
        if (!item.isObject()) return Refusal("users", where + " is not an object");
        if (!OnlyMembers(item, {"name", "uid", "gid", "password"}, &stray))
            return Refusal("users", where + " has an unknown member \"" + stray + "\"");
        const std::string nameFault = NameFault(item["name"], "no account name");
        if (!nameFault.empty()) return Refusal("users", where + " has " + nameFault);
        if (!qiro::common::JsonIntegerIn(item["uid"], 0, kMaxId))
            return Refusal("users", where + ": \"uid\" must be an integer from 0 to 4294967295");
        if (item.isMember("gid") && !qiro::common::JsonIntegerIn(item["gid"], 0, kMaxId))
            return Refusal("users", where + ": \"gid\" must be an integer from 0 to 4294967295");
        if (item.isMember("password") && (!item["password"].isString() || item["password"].asString().empty()))
            return Refusal("users", where + ": \"password\" must be a non-empty text");
        const std::string name = item["name"].asString();
        const unsigned int uid = static_cast<unsigned int>(item["uid"].asUInt64());
        if (!names.insert(name).second) return Refusal("users", "the name \"" + name + "\" is used twice");
        if (!uids.insert(uid).second) return Refusal("users", "the uid " + std::to_string(uid) + " is used twice");
        Json::Value user(Json::objectValue);
        user["name"] = name;
        user["uid"] = uid;
        user["gid"] = item.isMember("gid") ? static_cast<unsigned int>(item["gid"].asUInt64()) : kEveryoneGid;
        if (item.isMember("password")) user["password"] = item["password"];
        users->append(user);
    }
    return Outcome{};
}

// Groups: a name, a gid and the names of their members; names unique.
Outcome CheckGroupList(const Json::Value& given, Json::Value* groups) {
    if (!given.isArray()) return Refusal("groups", "must be an array of {\"name\", \"gid\", \"members\"}");
    std::set<std::string> names;
    for (Json::ArrayIndex i = 0; i < given.size(); ++i) {
        const Json::Value& item = given[i];
        const std::string where = "group " + std::to_string(i);
        std::string stray;
        if (!item.isObject()) return Refusal("groups", where + " is not an object");
        if (!OnlyMembers(item, {"name", "gid", "members"}, &stray))
            return Refusal("groups", where + " has an unknown member \"" + stray + "\"");
        const std::string nameFault = NameFault(item["name"], "no group name");
        if (!nameFault.empty()) return Refusal("groups", where + " has " + nameFault);
        if (!qiro::common::JsonIntegerIn(item["gid"], 0, kMaxId))
            return Refusal("groups", where + ": \"gid\" must be an integer from 0 to 4294967295");
        const Json::Value& members = item.get("members", Json::Value(Json::arrayValue));
        if (!members.isArray()) return Refusal("groups", where + ": \"members\" must be an array of names");
        for (const Json::Value& member : members) {
            const std::string memberFault = NameFault(member, "no name");
            if (!memberFault.empty()) return Refusal("groups", where + ": a member has " + memberFault);
        }
        if (!names.insert(item["name"].asString()).second)
            return Refusal("groups", "the name \"" + item["name"].asString() + "\" is used twice");
        Json::Value group(Json::objectValue);
        group["name"] = item["name"];
        group["gid"] = static_cast<unsigned int>(item["gid"].asUInt64());
        group["members"] = members;
        groups->append(group);
    }
    return Outcome{};
}

Outcome StoreMember(const char* section, const std::string& root, const Json::Value& value) {
    std::string path;
    if (!PathUnder(root, kUsersPath, &path)) return Refusal(section, "bad root");
    if (!StoreUserDatabaseMember(root, path, section, value))
        return Refusal(section, "cannot write " + path);
    return Outcome{};
}

Outcome DumpMember(const char* section, const std::string& root, Json::Value* value) {
    std::string path;
    Json::Value document;
    if (!PathUnder(root, kUsersPath, &path)) return Refusal(section, "bad root");
    if (!LoadUserDatabase(path, &document)) return UnreadableStore(section, path);
    *value = document.get(section, Json::Value(Json::arrayValue));
    return Outcome{};
}

}  // namespace

Outcome CheckUsers(const Json::Value& section, Json::Value* laidOut) {
    *laidOut = Json::Value(Json::arrayValue);
    return section.isNull() ? Outcome{} : CheckUserList(section, laidOut);
}

Outcome InitUsers(const std::string& root, const Json::Value& laidOut) {
    Json::Value users = laidOut;
    for (Json::Value& user : users) user.removeMember("password");
    Outcome stored = StoreMember("users", root, users);
    if (!stored.ok) return stored;
    return InitShadow(root, laidOut);
}

Outcome DumpUsers(const std::string& root, Json::Value* section) {
    return DumpMember("users", root, section);
}

Outcome CheckGroups(const Json::Value& section, Json::Value* laidOut) {
    *laidOut = Json::Value(Json::arrayValue);
    return section.isNull() ? Outcome{} : CheckGroupList(section, laidOut);
}

Outcome InitGroups(const std::string& root, const Json::Value& laidOut) {
    return StoreMember("groups", root, laidOut);
}

Outcome DumpGroups(const std::string& root, Json::Value* section) {
    return DumpMember("groups", root, section);
}

Outcome DumpAccounts(const std::string& root, Json::Value* users, Json::Value* groups) {
    Outcome dumped = DumpUsers(root, users);
    return dumped.ok ? DumpGroups(root, groups) : dumped;
}

}  // namespace qiro::standin
