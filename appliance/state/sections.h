// One entry per section of the state document: how the store lays itself out from its section
// (null when the state leaves it out) and how it prints itself.
#pragma once

#include "appliance/state/state_file.h"

namespace standin {

struct StateSection {
    const char* name;
    Outcome (*init)(const std::string& root, const Json::Value& section);  // null: dump only
    Json::Value (*dump)(const std::string& root);
};

// Every section, in the order init lays them out.
const StateSection* StateSections(int* count);

// Each store's pair, defined beside the store.
Outcome InitUsers(const std::string& root, const Json::Value& section);
Json::Value DumpUsers(const std::string& root);
Outcome InitGroups(const std::string& root, const Json::Value& section);
Json::Value DumpGroups(const std::string& root);
Outcome InitConfig(const std::string& root, const Json::Value& section);
Json::Value DumpConfig(const std::string& root);
Outcome InitDefaults(const std::string& root, const Json::Value& section);
Json::Value DumpDefaults(const std::string& root);
Outcome InitServices(const std::string& root, const Json::Value& section);
Json::Value DumpServices(const std::string& root);
Outcome InitVolumes(const std::string& root, const Json::Value& section);
Json::Value DumpVolumes(const std::string& root);
Outcome InitServiceVolumes(const std::string& root, const Json::Value& section);
Json::Value DumpServiceVolumes(const std::string& root);
Outcome InitMount(const std::string& root, const Json::Value& section);
Json::Value DumpMount(const std::string& root);
Outcome InitSharingPrivileges(const std::string& root, const Json::Value& section);
Json::Value DumpSharingPrivileges(const std::string& root);
Outcome InitSharingLimits(const std::string& root, const Json::Value& section);
Json::Value DumpSharingLimits(const std::string& root);
Outcome InitBandwidth(const std::string& root, const Json::Value& section);
Json::Value DumpBandwidth(const std::string& root);
Outcome InitEvents(const std::string& root, const Json::Value& section);  // empty log
Json::Value DumpEvents(const std::string& root);
Outcome InitQirologd(const std::string& root, const Json::Value& section);
Json::Value DumpQirologd(const std::string& root);
Outcome InitNotifications(const std::string& root, const Json::Value& section);  // empty log
Json::Value DumpNotifications(const std::string& root);

}  // namespace standin
