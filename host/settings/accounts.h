// The names of the appliance's users and groups, as the settings command shows and resolves
// them: a token is a name first, then an id in decimal text.
#pragma once

#include <json/value.h>

#include <map>
#include <string>

namespace qiro::host::settings {

enum class AccountKind { kUser, kGroup };

class Accounts {
public:
    // From the "users" and "groups" arrays of a state document ({"name", "uid"|"gid"}).
    static Accounts FromState(const Json::Value& state);

    void Add(AccountKind kind, unsigned int id, const std::string& name);
    // The name of `id`, or empty when the database does not know it.
    std::string NameOf(AccountKind kind, unsigned int id) const;
    // The name where known, else the id in decimal text.
    std::string Label(AccountKind kind, unsigned int id) const;
    // A known name, or an id the database knows; false otherwise.
    bool Resolve(AccountKind kind, const std::string& token, unsigned int* id) const;
    bool FindName(AccountKind kind, const std::string& name, unsigned int* id) const;
    // Without the whole database (only some names are known), any id is taken as it stands.
    void SetPartial() { partial_ = true; }
    bool Partial() const { return partial_; }

private:
    struct Table {
        std::map<unsigned int, std::string> names;
        std::map<std::string, unsigned int> ids;
    };
    const Table& Of(AccountKind kind) const { return kind == AccountKind::kUser ? users_ : groups_; }
    Table users_;
    Table groups_;
    bool partial_ = false;
};

// An id in decimal text: digits only, at most 4294967295.
bool ParseId(const std::string& text, unsigned int* id);

const char* KindWord(AccountKind kind);  // "user" or "group"

}  // namespace qiro::host::settings
