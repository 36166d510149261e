// The sections of a dump that hold settings, for comparing two appliances' settings.
#pragma once

#include <json/value.h>

namespace qiro::test {

// "config", "mount", "sharing_privileges", "sharing_limits" and "bandwidth" of `dump`. A
// false privilege flag counts as no flag: the store reports both the same way and "get"
// shows neither.
Json::Value SettingsSections(const Json::Value& dump);

}  // namespace qiro::test
