// What the crash and concurrency campaigns share: their size, child processes of the
// qiro-webapi command and the checks of a store.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace qiro::campaign {

// QIRO_CAMPAIGN=full runs every point and the full counts; otherwise a quick, well-spread
// selection that fits the test suite's time.
bool FullCampaign();

// Adds `count` users to the state's user database: NAME0, NAME1, ... with uids from
// `firstUid`, in group 100.
void AddUsers(Json::Value* state, const std::string& name, unsigned int firstUid, int count);

// `qiro-webapi call ... --method METHOD` on `root` with `params`.
std::vector<std::string> CallArgs(const std::string& root, const std::string& method,
                                  const Json::Value& params);

// PRAGMA integrity_check of the SQLite file: "ok", or what it reports.
std::string IntegrityCheck(const std::string& dbPath);

// Each leaf of `state` (objects flattened into paths, arrays whole) as compact text.
std::vector<std::pair<std::string, std::string>> Leaves(const Json::Value& state);

// The leaves of `seen` that are neither as in `before` nor as in `after` (a leaf missing from
// one of them may be missing); empty when every one is one or the other. The sections that
// only grow (events, notifications, the log daemon's counters) are left out.
std::vector<std::string> MixedLeaves(const Json::Value& before, const Json::Value& after,
                                     const Json::Value& seen);

}  // namespace qiro::campaign
