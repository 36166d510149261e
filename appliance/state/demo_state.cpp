// The demo appliance: the feature on, mounting supported, the administrator "admin", the
// ordinary users "alice" and "bob", "pgsql" running on the one volume.
#include "appliance/state/state_file.h"

namespace qiro::standin {

namespace {

// Every demo user has gid 100, the gid that DemoState gives to the group "everyone"; change the
// two together.
Json::Value User(const char* name, unsigned int uid) {
    Json::Value user(Json::objectValue);
    user["name"] = name;
    user["uid"] = uid;
    user["gid"] = 100u;
    return user;
}

Json::Value Group(const char* name, unsigned int gid, std::initializer_list<const char*> members) {
    Json::Value group(Json::objectValue);
    group["name"] = name;
    group["gid"] = gid;
    // Set to an empty array first, so that a group without members still has a list and not a
    // null.
    group["members"] = Json::Value(Json::arrayValue);
    for (const char* member : members) group["members"].append(member);
    return group;
}

// All values are text, including the number and the yes/no and true/false switches, and the two
// switch spellings are not mixed within a key.
Json::Value DemoConfig() {
    Json::Value config(Json::objectValue);
    config["supportmount"] = "yes";
    config["filebrowserxferlog"] = "no";
    config["webfm_use_unix_perm"] = "no";
    config["enable_list_usergrp"] = "yes";
    config["sharing_default_limit"] = "1000";
    config["FB_SHARING_SETTING"] = "per_user";
    config["FILE_REQUEST_SETTING"] = "admin_only";
    config["FB_SHARING_HTML_SETTING"] = "true";
    config["FB_SHARING_TAVLIN_PROTOCOL"] = "https";
    config["FB_SHARING_CUSTOM_SETTING"] = "false";
    return config;
}

// Has the form that CheckSharingPrivileges accepts: profile digits outside, ids as decimal text
// inside, booleans as values. Profiles 1 and 3 are written out empty, although the check would
// also fill them in.
Json::Value DemoSharingPrivileges() {
    Json::Value privileges(Json::objectValue);
    privileges["0"] = Json::Value(Json::objectValue);
    privileges["0"]["1025"] = true;
    privileges["1"] = Json::Value(Json::objectValue);
    privileges["2"] = Json::Value(Json::objectValue);
    privileges["2"]["100"] = true;
    privileges["3"] = Json::Value(Json::objectValue);
    return privileges;
}

}  // namespace

// The member names must match the section names in the table of sections.cpp. "qirologd", "events"
// and "notifications" are not set here.
Json::Value DemoState() {
    Json::Value state(Json::objectValue);
    state["users"] = Json::Value(Json::arrayValue);
    state["users"].append(User("admin", 1024));
    state["users"].append(User("alice", 1025));
    state["users"].append(User("bob", 1026));
    state["groups"] = Json::Value(Json::arrayValue);
    state["groups"].append(Group("administrators", 101, {"admin"}));
    // Lists all three users by name, so a user added above has to be added here too.
    state["groups"].append(Group("everyone", 100, {"admin", "alice", "bob"}));
    state["config"] = DemoConfig();
    // Indexing a missing member creates it, so these nested assignments build their objects
    // without declaring them first.
    state["defaults"]["supportvostrel"] = "yes";
    state["services"]["pgsql"] = true;
    state["services"]["userhome"] = true;
    state["volumes"] = Json::Value(Json::arrayValue);
    state["volumes"].append("volume1");
    // Repeats the volume name appended above; renaming the volume means changing both.
    state["service_volumes"]["pgsql"] = "volume1";
    state["mount"]["vd_everyone"] = 1;
    state["mount"]["rf_everyone"] = 0;
    state["sharing_privileges"] = DemoSharingPrivileges();
    // Here the uid is a key and so is text, while the user entry holds it as a number; 1025 is
    // "alice", who gets a limit of 20.
    state["sharing_limits"]["1025"] = 20;
    // The library bytes take the section's default.
    state["bandwidth"]["1"]["mode"] = 2;
    state["bandwidth"]["1"]["schedule_plan"] = "";
    return state;
}

}  // namespace qiro::standin
