/*
 * Derives from the settings API's description which keys can be edited, of what kind and within
 * which bounds, and answers questions about them. FromDescription sorts the properties that "get"
 * answers into the link limit, lists of account ids and scalars, and checks them against the
 * parameters of "set". One schema is installed for the whole process by UseRecordSchema, reached
 * through EnsureRecordSchema or LoadRecordSchema, and the lookup functions read it. Until then the
 * schema is empty and lookups find nothing. Access to it takes no lock.
 */
#include "host/settings/record_schema.h"

#include "common/json_text.h"

#include <algorithm>
#include <set>

namespace qiro::host::settings {

namespace {

// A privilege list's key names its kind of link and whose list it is: "<kind>_privilege" for
// users, "<kind>_group_privilege" for groups. The mode under which "set" writes it is
// "<kind>_allow", and the word people use for it "<kind>_users" or "<kind>_groups", as the
// page's kinds have them. False when `recordKey` is no such key.
bool KindOfList(const std::string& recordKey, std::string* kind, bool* groups) {
    // The longer ending is tried first, since a group key also ends in "_privilege":
    // "x_group_privilege" would otherwise be read as a user list of the kind "x_group".
    for (const auto& [suffix, ofGroups] : {std::pair<const char*, bool>{"_group_privilege", true},
                                           std::pair<const char*, bool>{"_privilege", false}}) {
        const std::string ending = suffix;
        // Longer, not equal: a key that is nothing but the ending has no kind and is refused.
        if (recordKey.size() > ending.size() &&
            recordKey.compare(recordKey.size() - ending.size(), ending.size(), ending) == 0) {
            *kind = recordKey.substr(0, recordKey.size() - ending.size());
            *groups = ofGroups;
            return true;
        }
    }
    return false;
}

std::string WordList(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::string BoundText(const Json::Value& bound) { return bound.isNull() ? "" : qiro::common::JsonText(bound); }

// The id member of a list's items ("uid" or "gid"); empty when the property is no list of ids.
std::string ListIdMember(const Json::Value& property) {
    if (property["type"] != "object") return "";
    // A missing step yields null, and indexing null yields null again, so the one isObject test
    // covers a break anywhere in the chain.
    const Json::Value& item = property["properties"]["items"]["items"]["properties"];
    if (!item.isObject()) return "";
    if (item.isMember("uid")) return "uid";
    if (item.isMember("gid")) return "gid";
    return "";
}

// Derives all the names of a list from its record key. For instance, "x_privilege" with "uid"
// gives the alias "x_users", the request lists "enabled_x_privilege" and "disabled_x_privilege",
// and the mode "x_allow".
qiro::host::Result<ListKey> ReadList(const std::string& name, const std::string& idMember,
                                   const qiro::host::MethodDescription& set) {
    std::string kind;
    bool groups = false;
    const bool words = KindOfList(name, &kind, &groups);
    ListKey list;
    list.recordKey = name;
    list.idMember = idMember;
    list.kind = idMember == "uid" ? AccountKind::kUser : AccountKind::kGroup;
    list.enableParam = "enabled_" + name;
    list.disableParam = "disabled_" + name;
    // All three derived parameters must exist in "set". If one is missing, the failure ends the
    // reading of the whole schema, so a list that could not be written is noticed before any edit.
    if (!words || !set.parameters.count(list.enableParam) || !set.parameters.count(list.disableParam) ||
        !set.parameters.count(kind + "_allow"))
        return qiro::host::Failure("the list \"" + name + "\" has no request lists or mode that the command knows");
    list.alias = kind + (groups ? "_groups" : "_users");
    list.modeKey = kind + "_allow";
    return list;
}

// The size is checked besides the set, which would hide a repeated word: "true", "true", "false"
// is no pair of truth words. The order does not matter.
bool IsTruthWords(const Json::Value& values) {
    std::set<std::string> words;
    for (const Json::Value& value : values) words.insert(value.asString());
    return values.size() == 2 && words == std::set<std::string>{"true", "false"};
}

qiro::host::Result<ScalarKey> ReadScalar(const std::string& name, const Json::Value& property,
                                       const qiro::host::ParameterDescription& parameter) {
    ScalarKey scalar;
    scalar.name = name;
    // A type that is absent, or given as an array of types, becomes empty and ends in the failure
    // below.
    const std::string type = property["type"].isString() ? property["type"].asString() : "";
    if (type == "boolean") {
        scalar.kind = ValueKind::kBoolean;
    } else if (type == "string" && property["enum"].isArray()) {
        // An enum of just "true" and "false" is kept apart from other words, so that
        // NormaliseValue can also accept a JSON boolean for it.
        scalar.kind = IsTruthWords(property["enum"]) ? ValueKind::kTruthText : ValueKind::kWord;
        for (const Json::Value& word : property["enum"]) scalar.words.push_back(word.asString());
    } else if (type == "string") {
        scalar.kind = ValueKind::kText;
    } else if (type == "integer") {
        scalar.kind = ValueKind::kInteger;
        // The bounds of the "set" parameter win over those of the answer, since "set" is what
        // takes the value. Where neither gives one, the bound stays null and that side is open.
        scalar.minimum = parameter.minimum.isNull() ? property["minimum"] : parameter.minimum;
        scalar.maximum = parameter.maximum.isNull() ? property["maximum"] : parameter.maximum;
    } else {
        return qiro::host::Failure("the key \"" + name + "\" is of a form the command cannot edit");
    }
    return scalar;
}

// A static inside the function is built on first use, so it is ready even if another file's static
// initialisation asks for it.
RecordSchema& Installed() {
    static RecordSchema schema;
    return schema;
}

bool& IsInstalled() {
    static bool installed = false;
    return installed;
}

// The edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`. The extra
    // row and column stand for the empty prefix, which costs one edit per letter.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours in swapped order cost one edit instead of two substitutions. For
            // "lnik" and "link", d[3][3] becomes d[1][1] + 1 = 1, and the equal last letter leaves
            // the result at 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

// Builds a complete schema or fails: the first property that cannot be read ends it. jsoncpp
// returns member names in sorted order, so a list's index follows from the sorted record keys.
qiro::host::Result<RecordSchema> RecordSchema::FromDescription(const qiro::host::ApiDescription& description) {
    const qiro::host::MethodDescription* get = description.Find(kSettingsApi, kSettingsVersion, "get");
    const qiro::host::MethodDescription* set = description.Find(kSettingsApi, kSettingsVersion, "set");
    if (!get || !set)
        return qiro::host::Failure(std::string("the description does not describe \"get\" and \"set\" of ") + kSettingsApi);
    RecordSchema schema;
    // Kept whole for UnhandledSetParameters, which later compares its parameters with the keys
    // found here.
    schema.set_ = *set;
    const Json::Value& properties = get->answer["properties"];
    for (const std::string& name : properties.getMemberNames()) {
        // Recorded before the sorting below, so that keys which "get" answers but "set" does not
        // take are known to Answers as well.
        schema.answered_.insert(name);
        // The link limit is neither a list of ids nor a scalar. Only the bounds of one element's
        // "limit" are kept, for checking a single user's value, and a bound not given stays null.
        if (name == kLinkLimitKey) {
            const Json::Value& limit = properties[name]["items"]["properties"]["limit"];
            schema.linkLimit_ = {name, ValueKind::kInteger, {}, limit["minimum"], limit["maximum"]};
            continue;
        }
        const std::string idMember = ListIdMember(properties[name]);
        // A property with an id member has to become a list: if ReadList refuses it, it is not
        // tried as a scalar.
        if (!idMember.empty()) {
            qiro::host::Result<ListKey> list = ReadList(name, idMember, *set);
            if (!list.Ok()) return list.GetStatus();
            schema.lists_.push_back(std::move(list.Value()));
            continue;
        }
        auto parameter = set->parameters.find(name);
        if (parameter == set->parameters.end()) continue;  // answered only: "set" does not take it
        qiro::host::Result<ScalarKey> scalar = ReadScalar(name, properties[name], parameter->second);
        if (!scalar.Ok()) return scalar.GetStatus();
        schema.scalars_.push_back(std::move(scalar.Value()));
    }
    return schema;
}

// Words the bounds for messages, leaving out a side that is null: bounds 0 and 10 give "a whole
// number from 0 to 10", a lone minimum of 1 gives "a whole number from 1".
std::string IntegerRange(const ScalarKey& key) {
    if (key.minimum.isNull() && key.maximum.isNull()) return "a whole number";
    if (key.maximum.isNull()) return "a whole number from " + BoundText(key.minimum);
    if (key.minimum.isNull()) return "a whole number up to " + BoundText(key.maximum);
    return "a whole number from " + BoundText(key.minimum) + " to " + BoundText(key.maximum);
}

// Names the parameters of "set" that no known key would fill. A list accounts for its two request
// lists only; its mode parameter counts as handled just when it is a scalar key too.
std::vector<std::string> RecordSchema::UnhandledSetParameters() const {
    std::set<std::string> handled = {kLinkLimitKey};
    for (const ScalarKey& key : scalars_) handled.insert(key.name);
    for (const ListKey& list : lists_) handled.insert({list.enableParam, list.disableParam});
    std::vector<std::string> unhandled;
    for (const auto& parameter : set_.parameters)
        if (!handled.count(parameter.first)) unhandled.push_back(parameter.first);
    return unhandled;
}

qiro::host::Status UseRecordSchema(const qiro::host::ApiDescription& description) {
    qiro::host::Result<RecordSchema> schema = RecordSchema::FromDescription(description);
    if (!schema.Ok()) return schema.GetStatus();
    // Replaced only after the new description was read in full, so a failure keeps the schema
    // installed before. Replacing it invalidates the pointers and references that the lookup
    // functions handed out.
    Installed() = std::move(schema.Value());
    IsInstalled() = true;
    return qiro::host::Success();
}

// Does nothing once a schema is installed, whichever description it came from, so it can be called
// before each use.
qiro::host::Status EnsureRecordSchema(const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& modules) {
    if (IsInstalled()) return qiro::host::Success();
    for (const auto& module : modules) {
        const qiro::host::ApiDescription* description = module->Describes();
        // The first module that describes "set" decides: if its description cannot be used, that
        // failure is returned and no further module is tried.
        if (description && description->Find(kSettingsApi, kSettingsVersion, "set"))
            return UseRecordSchema(*description);
    }
    return qiro::host::Failure("no loaded module describes the settings API");
}

// Takes the schema from the description file in the folder, without needing a loaded module.
// Unlike EnsureRecordSchema, it replaces a schema that is already installed.
qiro::host::Status LoadRecordSchema(const std::string& modulesFolder) {
    const std::string path = modulesFolder + "/" + kSettingsApi + ".json";
    const qiro::host::Result<std::optional<qiro::host::ApiDescription>> read = qiro::host::ReadApiDescription(path);
    qiro::host::Status used = read.GetStatus();
    // A read can succeed and still hold no description. That case is made a failure here, before
    // the next step takes the value out of the optional.
    if (read.Ok() && !read.Value()) used = qiro::host::Failure("no description " + path);
    if (used.Ok()) used = UseRecordSchema(*read.Value());
    if (!used.Ok()) return qiro::host::Failure("cannot read the settings API's description: " + used.Message());
    return qiro::host::Success();
}

const RecordSchema& Schema() { return Installed(); }

// The pointer leads into the installed schema and holds until another one is installed. Lists and
// the link limit are not found here.
const ScalarKey* FindScalarKey(const std::string& name) {
    for (const ScalarKey& key : Schema().Scalars())
        if (name == key.name) return &key;
    return nullptr;
}

int ListCount() { return static_cast<int>(Schema().Lists().size()); }

// The index is not checked: it must come from FindListKey, once its -1 is ruled out, or lie below
// ListCount().
const ListKey& ListKeyAt(int index) { return Schema().Lists()[static_cast<size_t>(index)]; }

// Takes the record key or the alias, so both spellings lead to the same list. Callers must test
// for -1 before they use the index.
int FindListKey(const std::string& name) {
    for (int index = 0; index < ListCount(); ++index)
        if (name == ListKeyAt(index).recordKey || name == ListKeyAt(index).alias) return index;
    return -1;
}

std::string ClosestKey(const std::string& word) {
    // Keys that only "get" answers are candidates as well, so a suggestion need not be a key that
    // can be set.
    std::set<std::string> candidates = Schema().AnsweredKeys();
    for (const ListKey& list : Schema().Lists()) candidates.insert(list.alias);
    candidates.insert(kLinkLimitKey);
    // A third of the word may be wrong, at most three letters.
    const size_t allowed = std::max<size_t>(1, std::min<size_t>(3, word.size() / 3));
    std::string best;
    // One more than allowed, so a candidate must be within the allowance to be taken at all;
    // otherwise the result is empty. A word of 2 to 5 letters may have one edit, one of 6 to 8
    // two, and a longer one three. On a tie the candidate first in sorted order stays, as only a
    // smaller distance replaces it.
    size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Brings a value into the form the record holds for its kind, or fails with a message saying what
// the key takes. Settings states are compared value by value, so a differing form of the same
// setting would look like a change.
qiro::host::Result<Json::Value> NormaliseValue(const ScalarKey& key, const Json::Value& value) {
    const std::string quoted = "\"" + key.name + "\"";
    switch (key.kind) {
        case ValueKind::kBoolean:
            if (value.isBool()) return value;
            return qiro::host::Failure(quoted + " takes true or false");
        case ValueKind::kTruthText:
            // The record holds this kind as text, so a JSON true becomes the text "true".
            if (value.isBool()) return Json::Value(value.asBool() ? "true" : "false");
            if (value.isString() && (value.asString() == "true" || value.asString() == "false")) return value;
            return qiro::host::Failure(quoted + " takes true or false");
        case ValueKind::kWord:
            // The match is exact, including upper and lower case.
            if (value.isString() && std::find(key.words.begin(), key.words.end(), value.asString()) != key.words.end())
                return value;
            return qiro::host::Failure(quoted + " takes one of: " + WordList(key.words));
        case ValueKind::kInteger:
            // Whole numbers only; the bounds are the host's to check, with its own words.
            if (value.isIntegral() && !value.isBool() && (value.isInt64() || value.isUInt64())) return value.isInt64() ? Json::Value(value.asInt64()) : Json::Value(value.asUInt64());
            return qiro::host::Failure(quoted + " takes " + IntegerRange(key));
        case ValueKind::kText:
            if (value.isString()) return value;
            return qiro::host::Failure(quoted + " takes text");
    }
    // Reached only when the kind is none of the cases above.
    return qiro::host::Failure(quoted + " is not a key the command knows");
}

}  // namespace qiro::host::settings
