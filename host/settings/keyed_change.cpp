/*
 * Works out which keys differ between the settings a command read and those it wants, and
 * expresses that difference in two ways. LaidOver applies it to a newer state in memory, and
 * PatchBody writes it as expected and wanted values. Both rest on the same three comparisons, for
 * scalars, lists and link limits, so they agree on what counts as changed. Lists are known by
 * their index in the record schema, which must be installed before list keys are looked up.
 */
#include "host/settings/keyed_change.h"

#include <map>
#include <optional>

namespace qiro::host::settings {

namespace {

// No entry gives nullopt, which keeps "no limit" apart from a limit of 0.
std::optional<int> LimitOf(const std::map<unsigned int, int>& limits, unsigned int uid) {
    const auto found = limits.find(uid);
    if (found == limits.end()) return std::nullopt;
    return found->second;
}

// Only names in `desired` are walked, so a scalar missing there is left alone and not treated as
// removed. A name missing from `read` compares as null.
std::set<std::string> ChangedScalars(const KeyedChange& change) {
    std::set<std::string> names;
    for (const std::string& name : change.desired.scalars.getMemberNames())
        if (change.desired.scalars[name] != change.read.scalars[name]) names.insert(name);
    return names;
}

std::set<size_t> ChangedLists(const KeyedChange& change) {
    std::set<size_t> lists;
    for (size_t index = 0; index < change.desired.lists.size(); ++index)
        if (index >= change.read.lists.size() || change.desired.lists[index] != change.read.lists[index])
            lists.insert(index);
    return lists;
}

// Two passes are needed, as either side may hold users the other lacks. With {7: 2, 9: 1} read and
// {7: 3, 8: 4} wanted, the first pass finds 7 (altered) and 9 (removed), the second finds 7 again
// and 8 (added), giving 7, 8 and 9.
std::set<unsigned int> ChangedLimits(const KeyedChange& change) {
    std::set<unsigned int> users;
    for (const auto& limit : change.read.limits)
        if (LimitOf(change.desired.limits, limit.first) != limit.second) users.insert(limit.first);
    for (const auto& limit : change.desired.limits)
        if (LimitOf(change.read.limits, limit.first) != limit.second) users.insert(limit.first);
    return users;
}

bool AllLimitsExpected(const KeyedChange& change) { return change.alsoExpected.count(kLinkLimitKey) != 0; }

std::set<std::string> ExpectedScalars(const KeyedChange& change) {
    std::set<std::string> names = ChangedScalars(change);
    // Names that are no scalars of the record are passed over here; ExpectedLists and
    // AllLimitsExpected pick up theirs.
    for (const std::string& name : change.alsoExpected)
        if (change.read.scalars.isMember(name)) names.insert(name);
    return names;
}

std::set<size_t> ExpectedLists(const KeyedChange& change) {
    std::set<size_t> lists = ChangedLists(change);
    for (const std::string& name : change.alsoExpected)
        if (const int list = FindListKey(name); list >= 0) lists.insert(static_cast<size_t>(list));
    return lists;
}

// An index past the end reads as an empty list. The empty set is static because a reference to it
// is returned.
const std::set<unsigned int>& ListOf(const SettingsState& state, size_t index) {
    static const std::set<unsigned int> none;
    return index < state.lists.size() ? state.lists[index] : none;
}

// A list as "get" answers it: {"items": [{ID_MEMBER: ID}...]}, the whole list.
Json::Value ItemsOf(const std::set<unsigned int>& ids, const ListKey& list) {
    // Starts as an array so that an empty list gives {"items": []} and not null. The ids come out
    // in ascending order, as the set holds them.
    Json::Value items(Json::arrayValue);
    for (unsigned int id : ids) {
        Json::Value item(Json::objectValue);
        item[list.idMember] = id;
        items.append(item);
    }
    Json::Value whole(Json::objectValue);
    whole["items"] = items;
    return whole;
}

// {USER: LIMIT or null} for `users`, as `limits` holds them.
Json::Value LimitsByUser(const std::set<unsigned int>& users, const std::map<unsigned int, int>& limits,
                         const Accounts& accounts) {
    Json::Value byUser(Json::objectValue);
    for (unsigned int uid : users) {
        const std::optional<int> limit = LimitOf(limits, uid);
        // null stands for a user without a limit, so that taking a limit away differs from setting
        // it to 0.
        byUser[accounts.Label(AccountKind::kUser, uid)] = limit ? Json::Value(*limit) : Json::Value();
    }
    return byUser;
}

// Every limit, as "get" answers them: [{"uid", "limit"}...].
Json::Value AllLimits(const std::map<unsigned int, int>& limits) {
    Json::Value all(Json::arrayValue);
    for (const auto& limit : limits) {
        Json::Value element(Json::objectValue);
        element["uid"] = limit.first;
        element["limit"] = limit.second;
        all.append(element);
    }
    return all;
}

}  // namespace

// Keys in alsoExpected do not count: a change that only expects values changes nothing.
bool ChangesAnything(const KeyedChange& change) {
    return !ChangedScalars(change).empty() || !ChangedLists(change).empty() || !ChangedLimits(change).empty();
}

SettingsState LaidOver(const KeyedChange& change, const SettingsState& now) {
    SettingsState laid = now;
    for (const std::string& name : ChangedScalars(change)) laid.scalars[name] = change.desired.scalars[name];
    // A list that `now` does not have is skipped, not added.
    for (size_t index : ChangedLists(change))
        if (index < laid.lists.size()) laid.lists[index] = change.desired.lists[index];
    for (unsigned int uid : ChangedLimits(change)) {
        const std::optional<int> limit = LimitOf(change.desired.limits, uid);
        // A changed user without a wanted limit is one whose limit was taken away, so the entry
        // goes. Users whose limit did not change keep what `now` has.
        if (limit) laid.limits[uid] = *limit;
        else laid.limits.erase(uid);
    }
    return laid;
}

// Every key under "set" also appears under "expect" with the value read. For example, removing
// user 7's limit of 2 expects {USER: 2} and sets {USER: null} under the link limit key, USER being
// that account's label.
Json::Value PatchBody(const KeyedChange& change, const Accounts& accounts) {
    Json::Value expect(Json::objectValue), set(Json::objectValue);
    for (const std::string& name : ExpectedScalars(change)) expect[name] = change.read.scalars[name];
    for (const std::string& name : ChangedScalars(change)) set[name] = change.desired.scalars[name];
    for (size_t index : ExpectedLists(change)) {
        const ListKey& list = ListKeyAt(static_cast<int>(index));
        // ListOf guards the index, since an expected list may lie beyond those that were read. The
        // wanted lists below need no guard, as their indexes come from desired.lists itself.
        expect[list.recordKey] = ItemsOf(ListOf(change.read, index), list);
    }
    for (size_t index : ChangedLists(change)) {
        const ListKey& list = ListKeyAt(static_cast<int>(index));
        set[list.recordKey] = ItemsOf(change.desired.lists[index], list);
    }
    const std::set<unsigned int> limits = ChangedLimits(change);
    // The whole array is expected when asked for, even if no limit changes, so another user's
    // limit counts too. Otherwise only the users whose limits change are named, and changes to
    // other users' limits do not conflict.
    if (AllLimitsExpected(change))
        expect[kLinkLimitKey] = AllLimits(change.read.limits);
    else if (!limits.empty())
        expect[kLinkLimitKey] = LimitsByUser(limits, change.read.limits, accounts);
    if (!limits.empty()) set[kLinkLimitKey] = LimitsByUser(limits, change.desired.limits, accounts);
    Json::Value body(Json::objectValue);
    body["expect"] = expect;
    body["set"] = set;
    return body;
}

}  // namespace qiro::host::settings
