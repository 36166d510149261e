// An action taken on the appliance from its own command line, outside any settings change (a
// reset by init, a cleared login throttle), recorded in the settings history.
#pragma once

#include "host/result.h"

#include <json/value.h>

#include <string>

namespace qiro::host {

// Who ran the command, for the history: the user name of the process, or its uid.
std::string LocalUser();

// Appends an entry by LocalUser() from "local" on the command line, with `params` saying
// what was done and no records before or after (the action is not a change of the record).
Status RecordLocalAction(const std::string& root, const Json::Value& params);

}  // namespace qiro::host
