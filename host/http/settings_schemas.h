// The schemas of the settings endpoints' bodies and answers, derived from the settings API's
// description: the record as "get" answers it, the patch that takes each key in that form or
// as an edit, and the history's entries that hold records.
#pragma once

#include "host/module_loader.h"

#include <json/value.h>

#include <memory>
#include <vector>

namespace qiro::host {

// Puts SettingsRecord, SettingsPatch, HistoryPage and HistoryEntry into `schemas`, in place of
// the rows' own, when a loaded module describes the settings API's "get" and "set"; leaves
// `schemas` alone otherwise.
void AddSettingsSchemas(const std::vector<std::unique_ptr<LoadedModule>>& modules, Json::Value* schemas);

}  // namespace qiro::host
