// Serves one request through a module's entry, the way the appliance's host does.
#pragma once

#include "host/module_loader.h"

#include <json/value.h>

#include <string>

namespace qiro::host {

struct Request {
    std::string api;
    int version = 0;
    std::string method;
    std::string user;
    Json::Value params = Json::Value(Json::objectValue);  // parameter name -> value
};

struct Answer {
    int code = 0;          // the module's code, or the host's own when hostError is set
    Json::Value data;      // the module's data (null when none)
    bool hostError = false;
    std::string message;   // what went wrong, when the host answered itself
    // After a failed "set" that the host recorded: {"stored": [KEY...], "not_stored": [KEY...]},
    // which sits beside the module's error in the answer; null otherwise.
    Json::Value report;
};

// The host's own answer: `code` (a host code) and what went wrong.
Answer HostAnswer(int code, std::string message);

// Starts the stand-in's request (fault plan and journal read afresh), finds the route, calls
// the entry with the host's request and response objects, and catches what leaves it.
Answer RunRequest(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                  const Request& request);

// The same request as the host's own: the fault plan, journal and kill switch that the
// environment names do not apply to it (the reads that the host makes around a "set").
Answer RunHostRequest(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                      const Request& request);

// The answer as the host prints it: {"success": true, "data": ...} or
// {"success": false, "error": {"code": ..., "errors": ...}}, data left out when null, and
// the host's report as "host" when there is one.
Json::Value AnswerDocument(const Answer& answer);

}  // namespace qiro::host
