// The appliance identity that WfmLibUGIDSet last switched to. The appliance's users are not
// users of the machine, so the stand-in keeps the identity as process state instead of
// changing the operating-system one.
#pragma once

#include <string>

namespace qiro::standin {

// The account name, or empty before any successful switch.
std::string CurrentApplianceUser();

}  // namespace qiro::standin
