// Drives the built settings module the way the appliance's host does: the module file is
// opened once per test binary, and each call runs one request through the host's runner with
// a fault plan, a fresh journal and the log lines captured.
#pragma once

#include "host/module_loader.h"
#include "host/request_runner.h"
#include "tests/gtest_helpers/journal.h"
#include "tests/settings_requests/settings_fixture.h"
#include "tests/gtest_helpers/json_text.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace qiro::test {

constexpr const char* kApiName = qiro::fixture::kSettingsApi;

struct Outcome {
    qiro::host::Answer answer;
    std::vector<std::string> logs;  // every line the request wrote, as formatted
    std::vector<int> priorities;    // the priority of each line of `logs`
    Journal journal;
    // The journal one call a line, for failure messages.
    std::string JournalText() const { return Describe(journal); }
};

// The settings module, opened from QIRO_MODULE_PATH on first use.
const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& Modules();

// One request of the settings API, version 1. `faults` is a fault plan: a JSON array of rules.
Outcome Call(const std::string& user, const std::string& method,
             const Json::Value& params = Json::Value(Json::objectValue),
             const Json::Value& faults = Json::Value(Json::arrayValue));
// Any request, as the host would route it, through `modules` (null: Modules()).
Outcome Serve(const qiro::host::Request& request,
              const Json::Value& faults = Json::Value(Json::arrayValue),
              const std::vector<std::unique_ptr<qiro::host::LoadedModule>>* modules = nullptr);

// A label as a parameterised test's name: letters and digits kept, the rest "_".
std::string CaseName(const std::string& label);

// A small appliance most tests start from: the feature on, mounting supported, "admin" in
// "administrators" (uid 1024) and "alice" (uid 1025) outside it, "pgsql" and the user-home
// service running, one volume holding the share of "pgsql", the transfer log off.
Json::Value BaseState();

// `state` with each configuration key that "set" writes and `state` leaves out, as a "set" of
// every default stores it: a setting added to the module is in a state that names the others
// without an edit, so that a "set" of all the settings writes no key the state did not have.
Json::Value WithEveryStoredKey(Json::Value state);

}  // namespace qiro::test
