#include "host/settings_view/settings_view.h"

#include <algorithm>
#include <unordered_set>

namespace qiro::host {

namespace {

// Who the answer is about: a user with her groups, or the members of one group.
struct Subject {
    bool isGroup = false;
    std::string name;
    unsigned int uid = 0;
    bool administrator = false;
    std::vector<NamedGroup> groups;  // a group's subject: the group itself
};

// The ids a stored list ({"items": [{uid|gid, enabled}]}) chooses: those not switched off.
void AddStoredIds(const Json::Value& list, const char* idKey, std::vector<unsigned int>* ids) {
    const Json::Value& items = list["items"];
    if (!items.isArray()) return;
    for (const Json::Value& item : items) {
        const Json::Value& id = item[idKey];
        if (id.isUInt() && item.get("enabled", true).asBool()) ids->push_back(id.asUInt());
    }
}

// Read once per list: a user is in up to 20 groups, a list may choose thousands.
std::unordered_set<unsigned int> StoredIds(const Json::Value& list, const char* idKey) {
    std::vector<unsigned int> ids;
    AddStoredIds(list, idKey, &ids);
    return std::unordered_set<unsigned int>(ids.begin(), ids.end());
}

std::string TextOf(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// One of the two "who may create" rights: the mode, then the lists of that kind.
Json::Value CreateRight(const Json::Value& mode, const Json::Value& users, const Json::Value& groups,
                        const Subject& subject) {
    Json::Value right(Json::objectValue);
    right["mode"] = TextOf(mode);
    right["groups"] = Json::Value(Json::arrayValue);
    const std::unordered_set<unsigned int> chosenGroups = StoredIds(groups, "gid");
    for (const NamedGroup& group : subject.groups)
        if (chosenGroups.count(group.gid)) right["groups"].append(group.name);
    const std::string stored = TextOf(mode);
    if (stored == "everyone") {
        right["allowed"] = true;
        right["rule"] = "everyone";
    } else if (stored == "admin") {
        right["allowed"] = subject.administrator;
        right["rule"] = subject.administrator ? "administrator" : "not_administrator";
    } else if (!subject.isGroup && StoredIds(users, "uid").count(subject.uid)) {
        right["allowed"] = true;
        right["rule"] = "listed_by_name";
    } else if (!right["groups"].empty()) {
        right["allowed"] = true;
        right["rule"] = "listed_through_group";
    } else {
        right["allowed"] = false;
        right["rule"] = "not_listed";
    }
    return right;
}

Json::Value LinkLimit(const Json::Value& record, const Subject& subject) {
    Json::Value limit(Json::objectValue);
    limit["limit"] = record["sharing_default_limit"];
    limit["rule"] = "default";
    if (subject.isGroup || !record["link_limit"].isArray()) return limit;
    for (const Json::Value& entry : record["link_limit"])
        if (entry["uid"].isUInt() && entry["uid"].asUInt() == subject.uid) {
            limit["limit"] = entry["limit"];
            limit["rule"] = "own";
        }
    return limit;
}

Json::Value MountRight(const Json::Value& stored, const Subject& subject) {
    Json::Value right(Json::objectValue);
    if (!stored.isString()) {
        right["held"] = false;
        right["rule"] = "not_reported";  // an appliance without mounting has no such right
    } else if (stored.asString() == "everyone") {
        right["held"] = true;
        right["rule"] = "everyone";
    } else {
        right["held"] = subject.administrator;
        right["rule"] = subject.administrator ? "administrator" : "not_administrator";
    }
    return right;
}

// The record keeps three switches as the words "true" and "false", one as a boolean.
bool SwitchOn(const Json::Value& value) {
    return value.isBool() ? value.asBool() : value.isString() && value.asString() == "true";
}

Json::Value Allowed(bool allowed) {
    Json::Value right(Json::objectValue);
    right["allowed"] = allowed;
    return right;
}

Json::Value View(const Json::Value& record, const Subject& subject, bool userHomeRunning) {
    Json::Value view(Json::objectValue);
    view["sharing_links"] =
        CreateRight(record["sharing_allow"], record["sharing_privilege"], record["sharing_group_privilege"], subject);
    view["file_requests"] = CreateRight(record["file_request_allow"], record["file_request_privilege"],
                                        record["file_request_group_privilege"], subject);
    view["link_limit"] = LinkLimit(record, subject);
    view["rf_allow"] = MountRight(record["rf_allow"], subject);
    view["rf_allow"]["user_home_running"] = userHomeRunning;
    view["vd_allow"] = MountRight(record["vd_allow"], subject);
    view["list_users_and_groups"] = Allowed(SwitchOn(record["enable_list_usergrp"]));
    view["change_link_settings"] = Allowed(SwitchOn(record["enable_sharing_custom_setting"]));
    view["bandwidth"]["mode"] = TextOf(record["bandwidth_enable"]);
    view["bandwidth"]["schedule_plan"] = TextOf(record["schedule_plan"]);
    return view;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ListOf(const Json::Value& names) {
    std::string text;
    for (Json::ArrayIndex i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i].asString();
    }
    return text;
}

// "alice" or "members of staff", as the sentences name the subject.
std::string Who(const Json::Value& subject) {
    return subject["kind"].asString() == "group" ? "members of " + subject["name"].asString()
                                                 : subject["name"].asString();
}

std::string CreateSentence(const std::string& who, const char* what, const Json::Value& right, bool group) {
    const std::string rule = right["rule"].asString();
    const std::string head = who + (right["allowed"].asBool() ? " may " : " may not ") + what + ": ";
    const Json::Value& groups = right["groups"];
    if (rule == "everyone") return head + "the mode is \"everyone\"";
    if (rule == "administrator")
        return head + "the mode is \"administrators only\" and " + (group ? "this is" : "the user is in") +
               " the administrators group";
    if (rule == "not_administrator")
        return head + "the mode is \"administrators only\" and " + (group ? "this is not" : "the user is not in") +
               " the administrators group";
    if (rule == "listed_by_name")
        return head + "the mode is \"chosen users and groups\" and the user is chosen by name" +
               (groups.empty() ? "" : " (and through " + std::string(groups.size() > 1 ? "the user's groups " : "the user's group ") +
                                          ListOf(groups) + ")");
    if (rule == "listed_through_group")
        return head + "the mode is \"chosen users and groups\" and " +
               (group ? "the group is chosen"
                      : std::string(groups.size() > 1 ? "the user's groups " : "the user's group ") + ListOf(groups) +
                            (groups.size() > 1 ? " are chosen" : " is chosen"));
    return head + "the mode is \"chosen users and groups\" and " +
           (group ? "the group is not chosen (a member may still be chosen by name)"
                  : "neither the user nor any of the user's groups is chosen");
}

std::string MountSentence(const std::string& who, const char* name, const Json::Value& right, bool group) {
    const std::string rule = right["rule"].asString();
    if (rule == "not_reported") return std::string("The mount right ") + name + " is not reported: this appliance does not support mounting";
    std::string sentence = who + (right["held"].asBool() ? " holds" : " does not hold") + " the mount right " + name + ": ";
    if (rule == "everyone") {
        sentence += "it is given to everyone";
        if (right.isMember("user_home_running") && !right["user_home_running"].asBool())
            sentence += ", but that needs the user-home service, which is not running";
        return sentence;
    }
    return sentence + "it is for administrators only and " +
           (rule == "administrator" ? (group ? "this is" : "the user is in") : (group ? "this is not" : "the user is not in")) +
           " the administrators group";
}

}  // namespace

Json::Value ViewForUser(const Json::Value& record, const DirectoryUser& user, bool userHomeRunning) {
    Subject subject;
    subject.name = user.name;
    subject.uid = user.uid;
    subject.administrator = user.administrator;
    subject.groups = user.groups;
    Json::Value view = View(record, subject, userHomeRunning);
    view["subject"]["kind"] = "user";
    view["subject"]["name"] = user.name;
    view["subject"]["uid"] = user.uid;
    view["subject"]["administrator"] = user.administrator;
    view["subject"]["groups"] = Json::Value(Json::arrayValue);
    for (const NamedGroup& group : user.groups) {
        Json::Value entry(Json::objectValue);
        entry["gid"] = group.gid;
        entry["name"] = group.name;
        view["subject"]["groups"].append(entry);
    }
    return view;
}

Json::Value ViewForGroup(const Json::Value& record, const NamedGroup& group, bool userHomeRunning) {
    Subject subject;
    subject.isGroup = true;
    subject.name = group.name;
    subject.administrator = group.name == kAdministratorsGroup;
    subject.groups = {group};
    Json::Value view = View(record, subject, userHomeRunning);
    view["subject"]["kind"] = "group";
    view["subject"]["name"] = group.name;
    view["subject"]["gid"] = group.gid;
    return view;
}

void ChosenIds(const Json::Value& record, std::vector<unsigned int>* uids, std::vector<unsigned int>* gids) {
    AddStoredIds(record["sharing_privilege"], "uid", uids);
    AddStoredIds(record["file_request_privilege"], "uid", uids);
    AddStoredIds(record["sharing_group_privilege"], "gid", gids);
    AddStoredIds(record["file_request_group_privilege"], "gid", gids);
}

Json::Value ChosenNames(const IdNames& names) {
    Json::Value chosen(Json::objectValue);
    const auto list = [](const std::map<unsigned int, std::string>& byId, const char* idKey) {
        Json::Value entries(Json::arrayValue);
        for (const auto& [id, name] : byId) {
            Json::Value entry(Json::objectValue);
            entry[idKey] = id;
            entry["name"] = name;
            entries.append(entry);
        }
        return entries;
    };
    chosen["users"] = list(names.users, "uid");
    chosen["groups"] = list(names.groups, "gid");
    return chosen;
}

std::vector<std::string> ViewSentences(const Json::Value& view) {
    const std::string who = Who(view["subject"]);
    const bool group = view["subject"]["kind"].asString() == "group";
    std::vector<std::string> sentences;
    sentences.push_back(CreateSentence(who, "create sharing links", view["sharing_links"], group));
    sentences.push_back(CreateSentence(who, "create file requests", view["file_requests"], group));
    const Json::Value& limit = view["link_limit"];
    if (group)
        sentences.push_back(who + " may make " + limit["limit"].asString() +
                            " sharing links, the default, unless a member has a limit of their own");
    else if (limit["rule"].asString() == "own")
        sentences.push_back(who + " may make " + limit["limit"].asString() + " sharing links: a limit of their own");
    else
        sentences.push_back(who + " may make " + limit["limit"].asString() +
                            " sharing links: the default, as there is no limit of their own");
    sentences.push_back(MountSentence(who, "rf_allow", view["rf_allow"], group));
    sentences.push_back(MountSentence(who, "vd_allow", view["vd_allow"], group));
    sentences.push_back(who + (view["list_users_and_groups"]["allowed"].asBool() ? " may" : " may not") +
                        " list the users and groups: the switch is " +
                        (view["list_users_and_groups"]["allowed"].asBool() ? "on" : "off") + " for everyone");
    sentences.push_back(who + (view["change_link_settings"]["allowed"].asBool() ? " may" : " may not") +
                        " change the settings of " + "their" + " links: the switch is " +
                        (view["change_link_settings"]["allowed"].asBool() ? "on" : "off") + " for everyone");
    const Json::Value& bandwidth = view["bandwidth"];
    std::string mode = bandwidth["mode"].asString();
    std::string line = "Bandwidth limits: the mode is " + Quoted(mode);
    if (mode == "bandwidth_schedule") line += ", on the schedule " + Quoted(bandwidth["schedule_plan"].asString()) + " as stored";
    sentences.push_back(line);
    return sentences;
}

}  // namespace qiro::host
