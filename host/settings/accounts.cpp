/*
 * Keeps users and groups as two separate pairs of maps, id to name and name to id, so that ids can
 * be shown as names and typed tokens turned back into ids. FromState() fills them through Add();
 * Resolve() builds on FindName() and ParseId(), and is less strict once the table is marked
 * partial.
 */
#include "host/settings/accounts.h"

#include <cstdint>

namespace qiro::host::settings {

// Entries without a text name or an id that fits 32 unsigned bits are skipped without an error; a
// missing list leaves its table empty.
Accounts Accounts::FromState(const Json::Value& state) {
    Accounts accounts;
    for (const Json::Value& user : state["users"])
        if (user["name"].isString() && user["uid"].isUInt())
            accounts.Add(AccountKind::kUser, user["uid"].asUInt(), user["name"].asString());
    for (const Json::Value& group : state["groups"])
        if (group["name"].isString() && group["gid"].isUInt())
            accounts.Add(AccountKind::kGroup, group["gid"].asUInt(), group["name"].asString());
    return accounts;
}

// A repeated id shows its latest name, but earlier names still resolve: after 1000 "ann" and 1000
// "bob", NameOf gives "bob" and both names give 1000.
void Accounts::Add(AccountKind kind, unsigned int id, const std::string& name) {
    Table& table = kind == AccountKind::kUser ? users_ : groups_;
    table.names[id] = name;
    table.ids[name] = id;
}

std::string Accounts::NameOf(AccountKind kind, unsigned int id) const {
    auto found = Of(kind).names.find(id);
    return found == Of(kind).names.end() ? std::string() : found->second;
}

std::string Accounts::Label(AccountKind kind, unsigned int id) const {
    std::string name = NameOf(kind, id);
    return name.empty() ? std::to_string(id) : name;
}

// Leaves `id` untouched when the name is unknown.
bool Accounts::FindName(AccountKind kind, const std::string& name, unsigned int* id) const {
    auto found = Of(kind).ids.find(name);
    if (found == Of(kind).ids.end()) return false;
    *id = found->second;
    return true;
}

// The name goes first, so a user named "1001" with uid 5 makes the token "1001" mean 5. As a
// number, a token must be a known id unless the table is partial.
bool Accounts::Resolve(AccountKind kind, const std::string& token, unsigned int* id) const {
    if (FindName(kind, token, id)) return true;
    unsigned int parsed = 0;
    if (!ParseId(token, &parsed) || (!partial_ && Of(kind).names.count(parsed) == 0)) return false;
    *id = parsed;
    return true;
}

// Ten digits at most keep the sum far below the 64-bit limit, so the range check after the loop
// sees the true value: "4294967295" passes, "4294967296" does not. Leading zeros count towards the
// ten.
bool ParseId(const std::string& text, unsigned int* id) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    *id = static_cast<unsigned int>(value);
    return true;
}

const char* KindWord(AccountKind kind) { return kind == AccountKind::kUser ? "user" : "group"; }

}  // namespace qiro::host::settings
