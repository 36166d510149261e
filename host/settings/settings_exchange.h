// Settings carried from one appliance to another: the record with the names of its users and
// groups beside their ids, and that record turned into the settings of this appliance.
#pragma once

#include "host/result.h"
#include "host/settings/accounts.h"
#include "host/settings/settings_state.h"

#include <json/value.h>

#include <set>
#include <string>
#include <vector>

namespace qiro::host::settings {

// The record as "get" answers it, each privilege list item with "name" where the database
// knows the id (the link limits carry theirs already).
Json::Value ExportDocument(const Json::Value& record, const Accounts& accounts);

struct ImportPlan {
    SettingsState desired;
    std::vector<std::string> notes;  // what was skipped or kept, for the user
    // The record keys the file sets ("link_limit" for every limit), also those it leaves as
    // they are: the import expects each as it read it.
    std::set<std::string> named;
};

// The settings that make this appliance equal to `document` (an exported record, or the
// envelope that `show --json` prints): keys the file leaves out keep their values here; an
// item with a name takes the id of that name here, and is skipped when the name is unknown.
// A failure when the document is not a settings record or holds a value that its key does not
// take, or (unless `ignoreUnknown`) a key that is no setting, named with the closest one.
qiro::host::Result<ImportPlan> PlanImport(const Json::Value& document, const SettingsState& current,
                                        const Accounts& accounts, bool ignoreUnknown = false);

}  // namespace qiro::host::settings
