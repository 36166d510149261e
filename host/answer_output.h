// How qiro-webapi's commands print an answer and which exit status it gives them.
#pragma once

#include "host/request_runner.h"

#include <json/value.h>

#include <string>

namespace qiro::host {

constexpr int kExitSuccess = 0;
constexpr int kExitErrorAnswer = 1;
constexpr int kExitHostFailure = 2;
// A change refused because the settings history cannot record it.
constexpr int kExitHistoryUnwritable = 3;

// Indented JSON, always valid UTF-8: answers and dumps as the commands print them.
std::string WriteJson(const Json::Value& value);

// 0 for success, 1 for an error answer (also the host's codes for a request that ran but
// failed in the module), 2 when the host could not run the request.
int ExitStatusOf(const Answer& answer);

}  // namespace qiro::host
