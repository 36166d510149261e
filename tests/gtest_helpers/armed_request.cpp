#include "tests/gtest_helpers/armed_request.h"

#include "tests/gtest_helpers/temp_appliance.h"

#include <cstdlib>

namespace qiro::test {

Json::Value FaultRule(const char* call, const Json::Value& result, unsigned int code) {
    Json::Value rule(Json::objectValue);
    rule["call"] = call;
    rule["result"] = result;
    if (code) rule["error"]["code"] = code;
    Json::Value rules(Json::arrayValue);
    rules.append(rule);
    return rules;
}

ArmedRequest::ArmedRequest(const std::string& folder, const std::string& plan)
    : journal_(folder + "/journal.jsonl") {
    const std::string faults = folder + "/faults.json";
    WriteFile(faults, plan);
    setenv("QIRO_FAULTS", faults.c_str(), 1);
    setenv("QIRO_JOURNAL", journal_.c_str(), 1);
}

ArmedRequest::~ArmedRequest() {
    unsetenv("QIRO_FAULTS");
    unsetenv("QIRO_JOURNAL");
}

std::string ArmedRequest::JournalText() const { return ReadFile(journal_); }

}  // namespace qiro::test
