/*
 * Opens the history for a single entry and appends it as already completed, with code 0 and no
 * pending step; the connection closes on return.
 */
#include "host/history/local_action.h"

#include "host/history/history_store.h"

#include <pwd.h>
#include <unistd.h>

#include <memory>

namespace qiro::host {

std::string LocalUser() {
    const struct passwd* user = ::getpwuid(::getuid());
    // A uid without a passwd entry, say 1234, is recorded as "uid 1234".
    return user && user->pw_name ? user->pw_name : "uid " + std::to_string(::getuid());
}

Status RecordLocalAction(const std::string& root, const Json::Value& params) {
    Result<std::unique_ptr<HistoryStore>> history = HistoryStore::Open(root);
    if (!history.Ok()) return history.GetStatus();
    HistoryEntry entry;
    entry.user = LocalUser();
    entry.address = "local";
    entry.channel = "command line";
    entry.params = params;
    entry.before = Json::Value();
    entry.after = Json::Value();
    return history.Value()->Append(entry, kDefaultHistoryLimit).GetStatus();
}

}  // namespace qiro::host
