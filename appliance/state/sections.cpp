#include "appliance/state/sections.h"

namespace standin {

namespace {

// Users before groups and before anything that names them; the logs last.
const StateSection kSections[] = {
    {"users", InitUsers, DumpUsers},
    {"groups", InitGroups, DumpGroups},
    {"config", InitConfig, DumpConfig},
    {"defaults", InitDefaults, DumpDefaults},
    {"services", InitServices, DumpServices},
    {"volumes", InitVolumes, DumpVolumes},
    {"service_volumes", InitServiceVolumes, DumpServiceVolumes},
    {"mount", InitMount, DumpMount},
    {"sharing_privileges", InitSharingPrivileges, DumpSharingPrivileges},
    {"sharing_limits", InitSharingLimits, DumpSharingLimits},
    {"bandwidth", InitBandwidth, DumpBandwidth},
    {"qirologd", InitQirologd, DumpQirologd},
    {"events", InitEvents, DumpEvents},
    {"notifications", InitNotifications, DumpNotifications},
};

}  // namespace

const StateSection* StateSections(int* count) {
    *count = static_cast<int>(sizeof kSections / sizeof kSections[0]);
    return kSections;
}

}  // namespace standin
