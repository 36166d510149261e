/*
 * Turns the settings record, the difference between two states and error codes into text for
 * people. Showing goes through ShowRows, which parses the record with StateFromRecord and builds
 * sorted pairs of key and text; ShowLines aligns them all and ShowKey picks from the same rows, so
 * both show a value alike. Changes are found by comparing two SettingsState objects part by part:
 * scalars, lists, then limits. Labels and string values pass through Printable, so that none of
 * them breaks a line.
 */
#include "host/settings/settings_print.h"

#include "common/json_text.h"
#include "host/host_codes.h"


#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

namespace qiro::host::settings {

namespace {

std::string ValueText(const Json::Value& value) {
    return value.isString() ? Printable(value.asString()) : qiro::common::JsonText(value);
}

std::string Labels(const std::set<unsigned int>& ids, AccountKind kind, const Accounts& accounts) {
    std::string text;
    for (unsigned int id : ids) text += (text.empty() ? "" : ", ") + Printable(accounts.Label(kind, id));
    return text.empty() ? "(none)" : text;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// The rows that `show` prints, by key: a list by its names, each limit a row of its own.
Rows ShowRows(const Json::Value& record, const Accounts& accounts) {
    // Lists and limits are shown from the parsed state, so an entry with "enabled" false is left
    // out; the other keys are shown from the raw record, before any normalising.
    const SettingsState state = StateFromRecord(record);
    Rows rows;
    for (const std::string& name : record.getMemberNames()) {
        const int list = FindListKey(name);
        if (list >= 0)
            rows.emplace_back(name, Labels(state.lists[static_cast<size_t>(list)], ListKeyAt(list).kind, accounts));
        else if (name != kLinkLimitKey)
            rows.emplace_back(name, ValueText(record[name]));
    }
    // This row stands under the bare key, so with no limits both the full listing and ShowKey for
    // "link_limit" still have something to print.
    if (state.limits.empty()) rows.emplace_back(kLinkLimitKey, "(none)");
    for (const auto& limit : state.limits)
        rows.emplace_back(std::string(kLinkLimitKey) + "." + Printable(accounts.Label(AccountKind::kUser, limit.first)),
                          std::to_string(limit.second));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string LimitText(const std::map<unsigned int, int>& limits, unsigned int uid) {
    auto found = limits.find(uid);
    return found == limits.end() ? "(none)" : std::to_string(found->second);
}

// Additions come first, then removals, each in id order. With current {1026, 1030} and desired
// {1026, 1040} the line has + for 1040 and - for 1030, and 1026 is not mentioned. Equal sets add
// no line.
void AddListChange(const std::set<unsigned int>& current, const std::set<unsigned int>& desired,
                   const ListKey& list, const Accounts& accounts, std::vector<std::string>* lines) {
    std::string text;
    for (unsigned int id : desired)
        if (!current.count(id)) text += (text.empty() ? "" : ", ") + ("+ " + Printable(accounts.Label(list.kind, id)));
    for (unsigned int id : current)
        if (!desired.count(id)) text += (text.empty() ? "" : ", ") + ("- " + Printable(accounts.Label(list.kind, id)));
    if (!text.empty()) lines->push_back(std::string(list.recordKey) + ": " + text);
}

// The table's sentence as the client's messages run: "qiro-webapi settings: the login was
// refused: wrong user or password (code 9103)". Empty for a code that is not the host's.
std::string HostCodeSentence(int code) {
    const qiro::host::HostCode* row = qiro::host::FindHostCode(code);
    if (!row) return "";
    std::string sentence = row->meaning;
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
    return sentence;
}

}  // namespace

std::string Printable(const std::string& text) {
    std::string out;
    // Read as unsigned, so that bytes of 0x80 and above are not taken for negative values below
    // 0x20; UTF-8 text passes through unchanged.
    for (unsigned char c : text) {
        // Doubling the backslash keeps a typed \n apart from a real line break, which is written
        // as those two characters below.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned int>(c));
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ShowLines(const Json::Value& record, const Accounts& accounts) {
    const Rows rows = ShowRows(record, accounts);
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    std::ostringstream out;
    for (const auto& row : rows) out << row.first << std::string(width - row.first.size(), ' ') << " = " << row.second << "\n";
    return out.str();
}

bool ShowKey(const Json::Value& record, const Accounts& accounts, const std::string& key, std::string* out) {
    // A list's alias names the list; "link_limit" gives every limit, one "USER = N" a line.
    const int list = FindListKey(key);
    const std::string name = list >= 0 ? ListKeyAt(list).recordKey : key;
    const std::string limitPrefix = std::string(kLinkLimitKey) + ".";
    bool found = false;
    // The loop does not stop at a match, since "link_limit" can match many rows, one for each
    // user.
    for (const auto& row : ShowRows(record, accounts)) {
        // With no limits the bare "link_limit" row matches here and (none) is printed; with limits
        // ShowRows adds no such row and the prefix branch below takes over.
        if (row.first == name) {
            *out += row.second + "\n";
            found = true;
        } else if (name == kLinkLimitKey && row.first.compare(0, limitPrefix.size(), limitPrefix) == 0) {
            *out += row.first.substr(limitPrefix.size()) + " = " + row.second + "\n";
            found = true;
        }
    }
    return found;
}

std::vector<std::string> ChangeLines(const SettingsState& current, const SettingsState& desired,
                                     const Accounts& accounts) {
    std::vector<std::string> lines;
    // Only keys of `desired` are walked: one that `current` alone holds gives no line, just as
    // PlanSets sends only the scalars of `desired`.
    for (const std::string& name : desired.scalars.getMemberNames())
        if (current.scalars[name] != desired.scalars[name])
            lines.push_back(name + ": " + ValueText(current.scalars[name]) + " -> " + ValueText(desired.scalars[name]));
    // Both states need their lists sized to ListCount(), as StateFromRecord leaves them.
    for (int index = 0; index < ListCount(); ++index)
        AddListChange(current.lists[index], desired.lists[index], ListKeyAt(index), accounts, &lines);
    // The users of both sides are joined, so a limit that was added or dropped shows too: {1026:
    // 20} against {1030: 5} gives 20 -> (none) for 1026 and (none) -> 5 for 1030.
    std::set<unsigned int> uids;
    for (const auto& limit : current.limits) uids.insert(limit.first);
    for (const auto& limit : desired.limits) uids.insert(limit.first);
    for (unsigned int uid : uids) {
        const std::string from = LimitText(current.limits, uid), to = LimitText(desired.limits, uid);
        if (from != to)
            lines.push_back(std::string(kLinkLimitKey) + "." + Printable(accounts.Label(AccountKind::kUser, uid)) + ": " + from +
                            " -> " + to);
    }
    return lines;
}

std::string CodeSentence(int code, const std::string& user) {
    switch (code) {
        case 101: return "the settings API has no such method";
        case 401: return "the appliance refused: the feature is off, or a store or service failed (see the system log)";
        case 407: return user + " is not an administrator: only members of \"administrators\" may change settings";
        case 423: return "there is no volume for the file-transfer log";
        case 0x0109: return user + " is not a user of this appliance";
        case 450: return "the user-home service is off: rf_allow cannot be granted to everyone";
        default: return HostCodeSentence(code);
    }
}

std::string FailureSentence(int code, const std::string& message, const std::string& user,
                            const std::string& fallback) {
    // A known code hides the message that came with it: 423 gives the volume sentence whatever
    // `message` says.
    const std::string sentence = CodeSentence(code, user);
    if (!sentence.empty()) return sentence;
    return message.empty() ? fallback : message;
}

}  // namespace qiro::host::settings
