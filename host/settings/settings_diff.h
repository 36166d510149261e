// `qiro-webapi settings diff FILE`: what an import of FILE would change, without sending
// anything, for scripts that look for drift.
#pragma once

#include "host/settings/settings_command.h"
#include "host/settings/settings_transport.h"

namespace qiro::host::settings {

// The exit statuses of `settings diff`.
constexpr int kDiffNothing = 0;   // the appliance already holds what FILE says
constexpr int kDiffChanges = 1;   // an import would change something (printed, one line each)
constexpr int kDiffFailed = 2;    // FILE, the appliance or the login could not be used

// Prints one line per change that `import FILE` would make ("nothing would change" when none)
// and answers one of the statuses above; never sends a "set".
int RunSettingsDiff(const SettingsOptions& options, SettingsTransport& transport);

}  // namespace qiro::host::settings
