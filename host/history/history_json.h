// History entries as the HTTP host and `settings history` hand them out.
#pragma once

#include "host/history/history_store.h"

#include <json/value.h>

namespace qiro::host {

// {"id", "time", "user", "address", "channel", "code", "state", "note" (when recovery wrote
// one), "restore_of" and "restored" (a restore: the entry it brought back, and whether it brought
// back the record "before" or "after" that entry), "changes": {KEY: {"before", "after"}}};
// `whole` adds "params", "before" and "after", the records in full.
Json::Value HistoryEntryJson(const HistoryEntry& entry, bool whole);

}  // namespace qiro::host
