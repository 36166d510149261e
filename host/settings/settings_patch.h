// A change of some settings as PATCH takes it, laid over the record read under the host's
// lock: the per-key precondition ("expect") checked against that record, then the "set"s that
// make the keys to set ("set") of it. The served PATCH and the settings command's in-process
// change both plan by it, so the two keep one rule.
#pragma once

#include "host/request_runner.h"
#include "host/settings/accounts.h"

#include <json/value.h>

#include <vector>

namespace qiro::host::settings {

// The body's two parts: {"expect": {KEY: VALUE...}, "set": {KEY: VALUE...}}, or the keys to set
// alone. False, with the problems added ({"name", "message"} each), when the two-part form holds
// anything else.
bool SplitPatchBody(const Json::Value& body, Json::Value* expect, Json::Value* set, Json::Value* problems);

// The "set"s that lay `set` over the record `before`, when every key of `expect` holds there the
// value expected. Otherwise false with `refused`: 9009 naming each problem of the values, 9010
// naming each key that holds another value now (with that value), or 9011 when `before` is no
// record.
bool PlanPatch(const Json::Value& before, const Json::Value& expect, const Json::Value& set, const Accounts& accounts,
               std::vector<Json::Value>* sets, Answer* refused);

}  // namespace qiro::host::settings
