// The settings view of one user or group as the host answers it, over HTTP and on the command
// line: the record from the module's "get", the account from the user directory.
#pragma once

#include "host/module_loader.h"
#include "host/request_runner.h"
#include "host/seams/user_directory.h"

#include <memory>
#include <string>
#include <vector>

namespace qiro::host {

enum class ViewKind { kUser, kGroup };

// The answer's data is the view (settings_view.h) with "sentences" in English. An account the
// database does not know answers kHostNoSuchAccount with "errors" [{"name", "did_you_mean":
// [NAME...]}]; a "get" that fails answers as it did; `asker` is the user "get" runs as.
Answer ExplainSettings(const std::vector<std::unique_ptr<LoadedModule>>& modules, UserDirectory& directory,
                       ViewKind kind, const std::string& name, const std::string& asker);

}  // namespace qiro::host
