#include "host/settings/settings_patch.h"

#include "common/json_text.h"
#include "host/host_errors.h"
#include "host/parameter_check.h"
#include "host/settings/record_schema.h"
#include "host/settings/settings_state.h"

#include <climits>
#include <set>
#include <string>

namespace qiro::host::settings {

namespace {

// One problem of the body, as the refusal names it.
void Problem(Json::Value* problems, const std::string& name, const std::string& message) {
    Json::Value problem(Json::objectValue);
    problem["name"] = name;
    problem["message"] = message;
    problems->append(problem);
}

// A user or group named by name or id (a number, or digits as text).
bool AccountOf(const Json::Value& token, AccountKind kind, const Accounts& accounts, unsigned int* id) {
    if (token.isUInt() && !token.isBool()) return accounts.Resolve(kind, std::to_string(token.asUInt()), id);
    return token.isString() && accounts.Resolve(kind, token.asString(), id);
}

// The list as "get" answers it, {"items": [{ID_MEMBER, "enabled"}...]}, replacing the list: so a
// client can send back what it read. An id held now stays valid even when the database no
// longer knows it (as "get" still answers it); an item not enabled is not in the list.
void ReplaceFromItems(const std::string& name, const Json::Value& edit, const ListKey& list,
                      const Accounts& accounts, std::set<unsigned int>* ids, Json::Value* problems) {
    for (const std::string& member : edit.getMemberNames())
        if (member != "items") Problem(problems, name + "." + member, "unknown member beside \"items\"");
    if (!edit["items"].isArray()) return Problem(problems, name + ".items", "takes an array of items as \"get\" answers them");
    std::set<unsigned int> replaced;
    for (const Json::Value& item : edit["items"]) {
        const Json::Value& id = item.isObject() ? item[list.idMember] : Json::Value();
        unsigned int known = 0;
        const bool held = id.isUInt() && !id.isBool() && ids->count(id.asUInt());
        if (!item.isObject() || (!held && !AccountOf(id.isNull() ? item["name"] : id, list.kind, accounts, &known)))
            return Problem(problems, name + ".items",
                           "each item takes a known \"" + list.idMember + "\" (or \"name\") as \"get\" answers it");
        if (item.isMember("enabled") && !item["enabled"].isBool())
            return Problem(problems, name + ".items", "\"enabled\" takes true or false");
        if (item.get("enabled", true).asBool()) replaced.insert(held ? id.asUInt() : known);
    }
    *ids = std::move(replaced);
}

void EditList(const std::string& name, const Json::Value& edit, int index, const Accounts& accounts,
              SettingsState* desired, Json::Value* problems) {
    const ListKey& list = ListKeyAt(index);
    std::set<unsigned int>& ids = desired->lists[index];
    const auto each = [&](const Json::Value& tokens, bool add) {
        if (!tokens.isArray()) return Problem(problems, name, "\"add\" and \"remove\" take arrays of names or ids");
        for (const Json::Value& token : tokens) {
            unsigned int id = 0;
            // A held id may be removed even when the database no longer knows it.
            const bool held = !add && token.isUInt() && !token.isBool() && ids.count(token.asUInt());
            if (held) id = token.asUInt();
            else if (!AccountOf(token, list.kind, accounts, &id))
                return Problem(problems, name, "no " + std::string(KindWord(list.kind)) + " " +
                                                   qiro::common::JsonText(token));
            if (add) ids.insert(id);
            else ids.erase(id);
        }
    };
    if (edit.isArray()) {
        ids.clear();
        return each(edit, true);
    }
    if (!edit.isObject())
        return Problem(problems, name, "takes {\"items\": [...]} as \"get\" answers it, {\"add\": [...], \"remove\": [...]} or an array");
    if (edit.isMember("items")) return ReplaceFromItems(name, edit, list, accounts, &ids, problems);
    for (const std::string& member : edit.getMemberNames())
        if (member != "add" && member != "remove") Problem(problems, name + "." + member, "unknown member");
    if (edit.isMember("add")) each(edit["add"], true);
    if (edit.isMember("remove")) each(edit["remove"], false);
}

bool LimitOf(const Json::Value& value, int* limit) {
    long long number = 0;
    if (!qiro::common::JsonIntegerIn(value, INT_MIN, INT_MAX, &number)) return false;
    *limit = static_cast<int>(number);
    return true;
}

void EditLimits(const Json::Value& edit, const Accounts& accounts, SettingsState* desired, Json::Value* problems) {
    const char* name = kLinkLimitKey;
    if (edit.isArray()) {
        desired->limits.clear();
        for (const Json::Value& element : edit) {
            unsigned int uid = 0;
            int limit = 0;
            const Json::Value& who = element.isObject() && element.isMember("uid") ? element["uid"] : element["name"];
            if (!element.isObject() || !AccountOf(who, AccountKind::kUser, accounts, &uid) || !LimitOf(element["limit"], &limit))
                return Problem(problems, name, "each element takes a known \"uid\" or \"name\" and a whole \"limit\"");
            desired->limits[uid] = limit;
        }
        return;
    }
    if (!edit.isObject()) return Problem(problems, name, "takes {USER: LIMIT or null} or an array");
    for (const std::string& user : edit.getMemberNames()) {
        unsigned int uid = 0;
        int limit = 0;
        if (!AccountOf(Json::Value(user), AccountKind::kUser, accounts, &uid))
            Problem(problems, std::string(name) + "." + user, "no user " + user);
        else if (edit[user].isNull())
            desired->limits.erase(uid);
        else if (LimitOf(edit[user], &limit))
            desired->limits[uid] = limit;
        else
            Problem(problems, std::string(name) + "." + user, "takes a whole number or null");
    }
}

// The record `before` with `body` laid over it, or the problems of `body`.
SettingsState Overlay(const Json::Value& before, const Json::Value& body, const Accounts& accounts,
                      Json::Value* problems) {
    SettingsState desired = StateFromRecord(before);
    for (const std::string& name : body.getMemberNames()) {
        const Json::Value& value = body[name];
        if (const ScalarKey* key = FindScalarKey(name)) {
            const Result<Json::Value> normal = NormaliseValue(*key, value);
            if (!normal.Ok()) {
                Problem(problems, name, normal.Message());
                continue;
            }
            // Out of the description's range: named here with the rest, not by the "set" alone.
            Json::Value one(Json::objectValue);
            one[name] = normal.Value();
            const Json::Value refused = RefusedParameters(Schema().SetMethod(), one);
            for (const Json::Value& refusal : refused) problems->append(refusal);
            if (refused.empty()) desired.scalars[name] = normal.Value();
        } else if (const int list = FindListKey(name); list >= 0) {
            EditList(name, value, list, accounts, &desired, problems);
        } else if (name == kLinkLimitKey) {
            EditLimits(value, accounts, &desired, problems);
        } else if (Schema().Answers(name) && before[name] == value) {
            // A key that "get" answers and no "set" takes: sent back as read, it changes nothing.
        } else {
            Problem(problems, name, Schema().Answers(name) ? "answered by \"get\", but no \"set\" changes it"
                                                                       : "not a setting that can be changed");
        }
    }
    return desired;
}

// Whether `name` holds the same value in both states.
bool SameKey(const std::string& name, const SettingsState& one, const SettingsState& other) {
    if (const int list = FindListKey(name); list >= 0)
        return one.lists[static_cast<size_t>(list)] == other.lists[static_cast<size_t>(list)];
    if (name == kLinkLimitKey) return one.limits == other.limits;
    return one.scalars[name] == other.scalars[name];
}

// A key that "get" answers and no "set" takes: expected as read, it is compared as it is stored
// (a change of it by the appliance is a conflict, not a mistake of the request).
bool GetOnly(const std::string& name) {
    return !FindScalarKey(name) && FindListKey(name) < 0 &&
           name != kLinkLimitKey && Schema().Answers(name);
}

// The keys of `expect` whose stored value in `before` is not the one expected, each with its
// value now; the problems of `expect` when a value is not one the key takes.
Json::Value Unexpected(const Json::Value& before, const Json::Value& expect, const Accounts& accounts,
                       Json::Value* problems) {
    Json::Value settable(Json::objectValue);
    for (const std::string& name : expect.getMemberNames())
        if (!GetOnly(name)) settable[name] = expect[name];
    const SettingsState expected = Overlay(before, settable, accounts, problems);
    const SettingsState now = StateFromRecord(before);
    Json::Value changed(Json::arrayValue);
    if (!problems->empty()) return changed;
    for (const std::string& name : expect.getMemberNames()) {
        if (GetOnly(name) ? before[name] == expect[name] : SameKey(name, expected, now)) continue;
        const int list = FindListKey(name);
        const std::string key = list >= 0 ? ListKeyAt(list).recordKey : name;
        Problem(&changed, name, "stored now: " + qiro::common::JsonText(before[key]));
    }
    return changed;
}

Answer Refusal(int code, Json::Value errors) {
    Answer answer = HostAnswer(code, "");
    answer.data = std::move(errors);
    return answer;
}

}  // namespace

bool SplitPatchBody(const Json::Value& body, Json::Value* expect, Json::Value* set, Json::Value* problems) {
    if (!body.isMember("expect") && !body.isMember("set")) {
        *set = body;
        return true;
    }
    for (const std::string& member : body.getMemberNames())
        if (member != "expect" && member != "set")
            Problem(problems, member, "beside \"expect\" and \"set\" the body holds nothing else");
    for (const char* part : {"expect", "set"})
        if (body.isMember(part) && !body[part].isObject()) Problem(problems, part, "takes an object of keys");
    if (!problems->empty()) return false;
    *expect = body.get("expect", Json::Value(Json::objectValue));
    *set = body.get("set", Json::Value(Json::objectValue));
    return true;
}

bool PlanPatch(const Json::Value& before, const Json::Value& expect, const Json::Value& set, const Accounts& accounts,
               std::vector<Json::Value>* sets, Answer* refused) {
    if (!before.isObject()) {
        *refused = Refusal(kHostHistoryUnusable, Json::Value());
        return false;
    }
    Json::Value problems(Json::arrayValue);
    // The per-key precondition: refused only when a key it names holds another value now.
    const Json::Value unexpected = Unexpected(before, expect, accounts, &problems);
    if (!problems.empty()) {
        *refused = Refusal(kHostParameterRefused, problems);
        return false;
    }
    if (!unexpected.empty()) {
        *refused = Refusal(kHostSettingsChanged, unexpected);
        return false;
    }
    const SettingsState desired = Overlay(before, set, accounts, &problems);
    if (!problems.empty()) {
        *refused = Refusal(kHostParameterRefused, problems);
        return false;
    }
    *sets = PlanSets(StateFromRecord(before), desired);
    return true;
}

}  // namespace qiro::host::settings
