// The record's keys as the API's description gives them: what "get" answers (its answer
// schema) and what "set" takes (its parameters). The command keeps no list of keys of its own,
// so a key added to the module and its description is shown, kept and edited as it stands.
#pragma once

#include "host/api_description.h"
#include "host/module_loader.h"
#include "host/settings/accounts.h"
#include "host/settings/settings_transport.h"

#include <json/value.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qiro::host::settings {

constexpr const char* kLinkLimitKey = "link_limit";

enum class ValueKind {
    kBoolean,    // a JSON boolean
    kTruthText,  // the record's "true" or "false" text; a JSON boolean is taken as well
    kWord,       // one of the words the record's schema lists
    kInteger,    // a whole number within the bounds "set" takes
    kText,       // any text
};

struct ScalarKey {
    std::string name;
    ValueKind kind = ValueKind::kText;
    std::vector<std::string> words;  // kWord
    Json::Value minimum;             // kInteger; null when unbounded
    Json::Value maximum;
};

// One privilege list of the record and the request lists that "set" reads for it.
struct ListKey {
    std::string recordKey;  // "sharing_privilege"
    std::string alias;      // "sharing_users": the word people use for it
    AccountKind kind = AccountKind::kUser;
    std::string idMember;   // "uid" or "gid"
    std::string modeKey;    // the permission mode under which "set" writes the list
    std::string enableParam;
    std::string disableParam;
};

class RecordSchema {
public:
    // From the description's settings API: a failure naming the key when a key of the record
    // is of a form the command cannot edit or a list lacks its request lists.
    static qiro::host::Result<RecordSchema> FromDescription(const qiro::host::ApiDescription& description);

    // Every record key that "set" takes back as it stands, in name order.
    const std::vector<ScalarKey>& Scalars() const { return scalars_; }
    const std::vector<ListKey>& Lists() const { return lists_; }
    // One user's own limit of "link_limit", as a whole number within the record's bounds.
    const ScalarKey& LinkLimit() const { return linkLimit_; }
    const qiro::host::MethodDescription& SetMethod() const { return set_; }
    // Whether "get" answers the key (also one that "set" does not take, as "runpgsql").
    bool Answers(const std::string& name) const { return answered_.count(name) != 0; }
    const std::set<std::string>& AnsweredKeys() const { return answered_; }
    // The "set" parameters that no key above stands for; empty when the command handles all.
    std::vector<std::string> UnhandledSetParameters() const;

private:
    std::vector<ScalarKey> scalars_;
    std::vector<ListKey> lists_;
    ScalarKey linkLimit_;
    qiro::host::MethodDescription set_;
    std::set<std::string> answered_;
};

// Reads the description beside the settings module in `modulesFolder` and makes it the one
// that the functions below use.
qiro::host::Status LoadRecordSchema(const std::string& modulesFolder);
// The same from a parsed description (for tests).
qiro::host::Status UseRecordSchema(const qiro::host::ApiDescription& description);
// The same from the description of the loaded module that serves the settings API, unless a
// description is in use already (a server reads it once per process).
qiro::host::Status EnsureRecordSchema(const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& modules);

const RecordSchema& Schema();
const ScalarKey* FindScalarKey(const std::string& name);
int ListCount();
const ListKey& ListKeyAt(int index);
// By record key or alias; -1 when `name` is neither.
int FindListKey(const std::string& name);

// The key that `word` is most likely a misspelling of (a record key, a list's alias or
// "link_limit"); empty when none is close.
std::string ClosestKey(const std::string& word);

// "a whole number from A to B" (or with one bound, or none), as the key's bounds give it.
std::string IntegerRange(const ScalarKey& key);

// Checks `value` for `key` and gives it in the record's own form; a failure tells the problem.
qiro::host::Result<Json::Value> NormaliseValue(const ScalarKey& key, const Json::Value& value);

}  // namespace qiro::host::settings
