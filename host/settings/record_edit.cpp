/*
 * Applies one typed KEY=VALUE edit to a settings state in memory. ApplyEdit splits the text into
 * key, operator and value, then picks a handler by the key: a user's link limit, an account list
 * or a scalar. Names are resolved through the accounts, and values are checked against the record
 * schema, which must be installed first, as list and scalar keys are unknown without it. Each
 * handler checks its input before it writes, and a key that none of them takes ends in a failure,
 * with a suggestion where one is close.
 */
#include "host/settings/record_edit.h"

#include "common/json_text.h"

#include <sstream>

namespace qiro::host::settings {

namespace {

enum class ListOp { kAdd, kRemove, kReplace };

struct ParsedEdit {
    std::string key;
    ListOp op = ListOp::kReplace;  // "=" unless the key ended in "+" or "-"
    std::string value;
};

// The first "=" splits the text, so later ones belong to the value: "K+=a=b" gives key K, kAdd and
// value "a=b". An empty value is accepted, but an empty key is not, also when only the sign stood
// before the "=", as in "+=a".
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

// Empty pieces are dropped, so "a,,b," gives a and b, and an empty text gives nothing. Spaces are
// kept as part of a token.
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
qiro::host::Result<unsigned int> ResolveMember(const Accounts& accounts, const ListKey& list, ListOp op,
                                             const std::set<unsigned int>& members, const std::string& token) {
    unsigned int id = 0;
    // The accounts are asked first, so a token they resolve is never taken as a bare id of the
    // list.
    if (accounts.Resolve(list.kind, token, &id)) return id;
    if (op == ListOp::kRemove && ParseId(token, &id) && members.count(id)) return id;
    return qiro::host::Failure(std::string("unknown ") + KindWord(list.kind) + " \"" + token + "\" in " + list.alias);
}

// `state->lists` must already have an entry for every list of the schema, as the index is used
// unchecked.
qiro::host::Status EditList(int index, const ParsedEdit& edit, const Accounts& accounts, SettingsState* state) {
    const ListKey& list = ListKeyAt(index);
    std::set<unsigned int>& members = state->lists[index];
    // All tokens are resolved into this set before `members` is touched, so one unknown name
    // leaves the list as it was. A name given twice, or once by name and once by id, counts once.
    std::set<unsigned int> named;
    for (const std::string& token : Tokens(edit.value)) {
        const qiro::host::Result<unsigned int> id = ResolveMember(accounts, list, edit.op, members, token);
        if (!id.Ok()) return id.GetStatus();
        named.insert(id.Value());
    }
    // With "=" the named ids become the whole list, and no names at all empty it. The loop below
    // then does nothing.
    if (edit.op == ListOp::kReplace) members = named;
    for (unsigned int id : named) {
        if (edit.op == ListOp::kAdd) members.insert(id);
        if (edit.op == ListOp::kRemove) members.erase(id);
    }
    return qiro::host::Success();
}

qiro::host::Status EditLimit(const std::string& user, const ParsedEdit& edit, const Accounts& accounts,
                           SettingsState* state) {
    unsigned int uid = 0;
    if (edit.op != ListOp::kReplace)
        return qiro::host::Failure("\"" + std::string(kLinkLimitKey) + "." + user + "\" takes = only");
    if (!accounts.Resolve(AccountKind::kUser, user, &uid))
        return qiro::host::Failure("unknown user \"" + user + "\" in " + kLinkLimitKey);
    // Nothing after the "=" removes the limit, which is not the same as 0. Removing one that is
    // not there succeeds too.
    if (edit.value.empty()) {
        state->limits.erase(uid);
        return qiro::host::Success();
    }
    // The record's bounds, within the 32 bits a limit is kept in.
    const ScalarKey& bounds = Schema().LinkLimit();
    Json::Value limit;
    // isInt keeps out what does not fit 32 bits, so asInt below cannot fail. A bound that the
    // schema does not give is null, which isInt64 rejects, so that side stays open. A number
    // written as 2.0 passes and is stored as 2.
    if (!qiro::common::ParseJsonText(edit.value, &limit) || limit.isBool() || !limit.isIntegral() || !limit.isInt() ||
        (bounds.minimum.isInt64() && limit.asInt64() < bounds.minimum.asInt64()) ||
        (bounds.maximum.isInt64() && limit.asInt64() > bounds.maximum.asInt64()))
        return qiro::host::Failure("\"" + std::string(kLinkLimitKey) + "." + user + "\" takes " + IntegerRange(bounds));
    state->limits[uid] = limit.asInt();
    return qiro::host::Success();
}

qiro::host::Status EditScalar(const ScalarKey& key, const ParsedEdit& edit, SettingsState* state) {
    if (edit.op != ListOp::kReplace)
        return qiro::host::Failure("\"" + std::string(key.name) + "\" takes = only");
    // The schema may know a key that this state does not hold. Refusing it here keeps an edit from
    // adding a scalar that was not in the state.
    if (!state->scalars.isMember(key.name))
        return qiro::host::Failure("\"" + std::string(key.name) + "\" is not a setting of this appliance");
    // As in `call`: a value that parses as JSON is that value, anything else is text; a text
    // setting takes what was typed.
    Json::Value value;
    // A text setting typed as 123 parses as a number and is therefore kept as the text "123",
    // while a value typed with JSON quotes loses them. A bare word does not parse and becomes text
    // for the other kinds as well.
    if (!qiro::common::ParseJsonText(edit.value, &value) || (key.kind == ValueKind::kText && !value.isString()))
        value = Json::Value(edit.value);
    const qiro::host::Result<Json::Value> normal = NormaliseValue(key, value);
    if (!normal.Ok()) return normal.GetStatus();
    // Written only after the value was accepted, so a refused edit leaves the old one.
    state->scalars[key.name] = normal.Value();
    return qiro::host::Success();
}

// " (did you mean ...?)" for a misspelt key (of a limit's key, "link_limit.USER", too).
std::string DidYouMean(const std::string& key) {
    const size_t dot = key.find('.');
    const std::string closest = ClosestKey(key.substr(0, dot));
    // Only a link limit may carry a dot, so a dotted key that is closest to anything else gets no
    // suggestion. "link_limt.USER" is one letter away from the limit's key, and its suggestion
    // keeps ".USER".
    if (closest.empty() || (dot != std::string::npos && closest != kLinkLimitKey)) return "";
    return " (did you mean \"" + closest + (dot == std::string::npos ? "" : key.substr(dot)) + "\"?)";
}

}  // namespace

std::string SuggestKey(const std::string& key) { return DidYouMean(key); }

qiro::host::Status ApplyEdit(const std::string& edit, const Accounts& accounts, SettingsState* state) {
    ParsedEdit parsed;
    if (!SplitEdit(edit, &parsed)) return qiro::host::Failure("\"" + edit + "\" is not KEY=VALUE");
    const std::string limitPrefix = std::string(kLinkLimitKey) + ".";
    // Tested first, with the dot included, because the rest of the key is a user and no schema
    // lookup would find it.
    if (parsed.key.compare(0, limitPrefix.size(), limitPrefix) == 0)
        return EditLimit(parsed.key.substr(limitPrefix.size()), parsed, accounts, state);
    const int list = FindListKey(parsed.key);
    if (list >= 0) return EditList(list, parsed, accounts, state);
    if (const ScalarKey* key = FindScalarKey(parsed.key)) return EditScalar(*key, parsed, state);
    // Keys that can be edited as a list or a scalar have been dealt with by now. The separate
    // message tells a key that exists from a misspelt one.
    if (Schema().Answers(parsed.key))
        return qiro::host::Failure("\"" + parsed.key + "\" is answered by \"get\" only: \"set\" does not take it");
    return qiro::host::Failure("unknown setting \"" + parsed.key + "\"" + DidYouMean(parsed.key));
}

}  // namespace qiro::host::settings
