#include "host/settings/record_edit.h"

#include "appliance/standin.h"

#include <sstream>

namespace qirosettings {

namespace {

enum class ListOp { kAdd, kRemove, kReplace };

struct ParsedEdit {
    std::string key;
    ListOp op = ListOp::kReplace;  // "=" unless the key ended in "+" or "-"
    std::string value;
};

bool SplitEdit(const std::string& edit, ParsedEdit* parsed) {
    const size_t equals = edit.find('=');
    if (equals == std::string::npos) return false;
    parsed->key = edit.substr(0, equals);
    parsed->value = edit.substr(equals + 1);
    const char last = parsed->key.empty() ? '\0' : parsed->key.back();
    if (last == '+' || last == '-') {
        parsed->op = last == '+' ? ListOp::kAdd : ListOp::kRemove;
        parsed->key.pop_back();
    }
    return !parsed->key.empty();
}

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream in(text);
    std::string token;
    while (std::getline(in, token, ','))
        if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// A name or an id the database knows; an id that the list holds may also be removed, so that
// the entries of deleted accounts can be cleared.
bool ResolveMember(const Accounts& accounts, const ListKey& list, ListOp op,
                   const std::set<unsigned int>& members, const std::string& token, unsigned int* id,
                   std::string* problem) {
    if (accounts.Resolve(list.kind, token, id)) return true;
    if (op == ListOp::kRemove && ParseId(token, id) && members.count(*id)) return true;
    *problem = std::string("unknown ") + KindWord(list.kind) + " \"" + token + "\" in " + list.alias;
    return false;
}

bool EditList(int index, const ParsedEdit& edit, const Accounts& accounts, SettingsState* state,
              std::string* problem) {
    const ListKey& list = ListKeyAt(index);
    std::set<unsigned int>& members = state->lists[index];
    std::set<unsigned int> named;
    for (const std::string& token : Tokens(edit.value)) {
        unsigned int id = 0;
        if (!ResolveMember(accounts, list, edit.op, members, token, &id, problem)) return false;
        named.insert(id);
    }
    if (edit.op == ListOp::kReplace) members = named;
    for (unsigned int id : named) {
        if (edit.op == ListOp::kAdd) members.insert(id);
        if (edit.op == ListOp::kRemove) members.erase(id);
    }
    return true;
}

bool EditLimit(const std::string& user, const ParsedEdit& edit, const Accounts& accounts,
               SettingsState* state, std::string* problem) {
    unsigned int uid = 0;
    if (edit.op != ListOp::kReplace) {
        *problem = "\"" + std::string(kLinkLimitKey) + "." + user + "\" takes = only";
        return false;
    }
    if (!accounts.Resolve(AccountKind::kUser, user, &uid)) {
        *problem = "unknown user \"" + user + "\" in " + kLinkLimitKey;
        return false;
    }
    if (edit.value.empty()) {
        state->limits.erase(uid);
        return true;
    }
    Json::Value limit;
    if (!standin::ParseJsonText(edit.value, &limit) || limit.isBool() || !limit.isIntegral() || !limit.isInt()) {
        *problem = "\"" + std::string(kLinkLimitKey) + "." + user + "\" takes a whole number from -2147483648 to 2147483647";
        return false;
    }
    state->limits[uid] = limit.asInt();
    return true;
}

bool EditScalar(const ScalarKey& key, const ParsedEdit& edit, SettingsState* state, std::string* problem) {
    if (edit.op != ListOp::kReplace) {
        *problem = "\"" + std::string(key.name) + "\" takes = only";
        return false;
    }
    if (!state->scalars.isMember(key.name)) {
        *problem = "\"" + std::string(key.name) + "\" is not a setting of this appliance";
        return false;
    }
    // As in `call`: a value that parses as JSON is that value, anything else is text; a text
    // setting takes what was typed.
    Json::Value value;
    if (!standin::ParseJsonText(edit.value, &value) || (key.kind == ValueKind::kText && !value.isString()))
        value = Json::Value(edit.value);
    const qirohost::Result<Json::Value> normal = NormaliseValue(key, value);
    if (!normal.Ok()) {
        *problem = normal.Message();
        return false;
    }
    state->scalars[key.name] = normal.Value();
    return true;
}

// " (did you mean ...?)" for a misspelt key (of a limit's key, "link_limit.USER", too).
std::string DidYouMean(const std::string& key) {
    const size_t dot = key.find('.');
    const std::string closest = ClosestKey(key.substr(0, dot));
    if (closest.empty() || (dot != std::string::npos && closest != kLinkLimitKey)) return "";
    return " (did you mean \"" + closest + (dot == std::string::npos ? "" : key.substr(dot)) + "\"?)";
}

}  // namespace

std::string SuggestKey(const std::string& key) { return DidYouMean(key); }

bool ApplyEdit(const std::string& edit, const Accounts& accounts, SettingsState* state,
               std::string* problem) {
    ParsedEdit parsed;
    if (!SplitEdit(edit, &parsed)) {
        *problem = "\"" + edit + "\" is not KEY=VALUE";
        return false;
    }
    const std::string limitPrefix = std::string(kLinkLimitKey) + ".";
    if (parsed.key.compare(0, limitPrefix.size(), limitPrefix) == 0)
        return EditLimit(parsed.key.substr(limitPrefix.size()), parsed, accounts, state, problem);
    const int list = FindListKey(parsed.key);
    if (list >= 0) return EditList(list, parsed, accounts, state, problem);
    if (const ScalarKey* key = FindScalarKey(parsed.key)) return EditScalar(*key, parsed, state, problem);
    if (Schema().Answers(parsed.key)) {
        *problem = "\"" + parsed.key + "\" is answered by \"get\" only: \"set\" does not take it";
        return false;
    }
    *problem = "unknown setting \"" + parsed.key + "\"" + DidYouMean(parsed.key);
    return false;
}

}  // namespace qirosettings
