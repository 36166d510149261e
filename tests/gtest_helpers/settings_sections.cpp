/*
 * Copies the settings sections out of a dump and drops the privilege flags that are false.
 */
#include "tests/gtest_helpers/settings_sections.h"

namespace qiro::test {

Json::Value SettingsSections(const Json::Value& dump) {
    Json::Value settings(Json::objectValue);
    for (const char* section : {"config", "mount", "sharing_privileges", "sharing_limits", "bandwidth"})
        settings[section] = dump[section];
    // {"1025": false} loses its flag, but the profile stays as an empty object.
    for (const std::string& profile : dump["sharing_privileges"].getMemberNames())
        for (const std::string& id : dump["sharing_privileges"][profile].getMemberNames())
            if (!dump["sharing_privileges"][profile][id].asBool()) settings["sharing_privileges"][profile].removeMember(id);
    return settings;
}

}  // namespace qiro::test
