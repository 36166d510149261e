// What the settings commands that take a document (import, diff) read before they compare:
// the document's text, and the appliance's users and groups to name the record's ids.
#pragma once

#include "host/result.h"
#include "host/settings/accounts.h"
#include "host/settings/settings_transport.h"

#include <json/value.h>

#include <string>

namespace qiro::host::settings {

// The text of `file`, or of standard input for "-".
qiro::host::Result<std::string> ReadSource(const std::string& file);

// The appliance's users and groups, with the names the limits of `record` carry where the
// database gives none (over HTTP to a host without the accounts endpoint).
qiro::host::Result<Accounts> AccountsOf(const Json::Value& record, SettingsTransport& transport);

}  // namespace qiro::host::settings
