// One entry per section of the state document: how its store checks the section, lays itself
// out from it and prints itself.
#pragma once

#include "appliance/state/state_file.h"

namespace qiro::standin {

struct StateSection {
    const char* name;
    // Checks the section (null when the state leaves it out) and gives what `init` lays out,
    // defaults filled in. Writes nothing: init checks every section before it writes any.
    Outcome (*check)(const Json::Value& section, Json::Value* laidOut);
    // Writes the store under `root` from what `check` gave.
    Outcome (*init)(const std::string& root, const Json::Value& laidOut);
    // The store's section in the form that `check` takes; fails, naming the store, when the
    // store cannot be read.
    Outcome (*dump)(const std::string& root, Json::Value* section);
};

// Every section, in the order init lays them out.
const StateSection* StateSections(int* count);

// The refusal of a section: "<section>: <why>".
Outcome Refusal(const char* section, const std::string& why);
// The failure of a dump whose store at the host path `path` cannot be read, from the error
// record that the read set.
Outcome UnreadableStore(const char* section, const std::string& path);

// A JSON-lines log's section (DumpEvents, DumpNotifications): its objects, oldest first; a
// log that was never written holds none.
Outcome DumpJsonLog(const char* section, const std::string& root, const char* appliancePath,
                    Json::Value* objects);

// Checks `section` and lays it out under `root`: init's two steps for one section, by name.
Outcome LayOutSection(const std::string& root, const char* name, const Json::Value& section);

// Each store's functions, defined beside the store.
Outcome CheckUsers(const Json::Value& section, Json::Value* laidOut);
Outcome InitUsers(const std::string& root, const Json::Value& laidOut);
Outcome DumpUsers(const std::string& root, Json::Value* section);
Outcome CheckGroups(const Json::Value& section, Json::Value* laidOut);
Outcome InitGroups(const std::string& root, const Json::Value& laidOut);
Outcome DumpGroups(const std::string& root, Json::Value* section);
Outcome CheckConfig(const Json::Value& section, Json::Value* laidOut);
Outcome InitConfig(const std::string& root, const Json::Value& laidOut);
Outcome DumpConfig(const std::string& root, Json::Value* section);
Outcome CheckDefaults(const Json::Value& section, Json::Value* laidOut);
Outcome InitDefaults(const std::string& root, const Json::Value& laidOut);
Outcome DumpDefaults(const std::string& root, Json::Value* section);
Outcome CheckServices(const Json::Value& section, Json::Value* laidOut);
Outcome InitServices(const std::string& root, const Json::Value& laidOut);
Outcome DumpServices(const std::string& root, Json::Value* section);
Outcome CheckVolumes(const Json::Value& section, Json::Value* laidOut);
Outcome InitVolumes(const std::string& root, const Json::Value& laidOut);
Outcome DumpVolumes(const std::string& root, Json::Value* section);
Outcome CheckServiceVolumes(const Json::Value& section, Json::Value* laidOut);
Outcome InitServiceVolumes(const std::string& root, const Json::Value& laidOut);
Outcome DumpServiceVolumes(const std::string& root, Json::Value* section);
Outcome CheckMount(const Json::Value& section, Json::Value* laidOut);
Outcome InitMount(const std::string& root, const Json::Value& laidOut);
Outcome DumpMount(const std::string& root, Json::Value* section);
Outcome CheckSharingPrivileges(const Json::Value& section, Json::Value* laidOut);
Outcome InitSharingPrivileges(const std::string& root, const Json::Value& laidOut);
Outcome DumpSharingPrivileges(const std::string& root, Json::Value* section);
Outcome CheckSharingLimits(const Json::Value& section, Json::Value* laidOut);
Outcome InitSharingLimits(const std::string& root, const Json::Value& laidOut);
Outcome DumpSharingLimits(const std::string& root, Json::Value* section);
Outcome CheckBandwidth(const Json::Value& section, Json::Value* laidOut);
Outcome InitBandwidth(const std::string& root, const Json::Value& laidOut);
Outcome DumpBandwidth(const std::string& root, Json::Value* section);
Outcome CheckQirologd(const Json::Value& section, Json::Value* laidOut);
Outcome InitQirologd(const std::string& root, const Json::Value& laidOut);
Outcome DumpQirologd(const std::string& root, Json::Value* section);
// The two logs record what happened after the layout: init starts them empty, whatever the
// state holds.
Outcome CheckEvents(const Json::Value& section, Json::Value* laidOut);
Outcome InitEvents(const std::string& root, const Json::Value& laidOut);
Outcome DumpEvents(const std::string& root, Json::Value* section);
Outcome CheckNotifications(const Json::Value& section, Json::Value* laidOut);
Outcome InitNotifications(const std::string& root, const Json::Value& laidOut);
Outcome DumpNotifications(const std::string& root, Json::Value* section);

}  // namespace qiro::standin
