// The fault plan named by QIRO_FAULTS: which calls answer with a given result instead of
// doing their work.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace standin {

struct FaultRule {
    std::string call;
    bool hasArgs = false;
    Json::Value args;    // the first arguments to match; a null element matches anything
    Json::Value result;  // what the call answers
    bool hasError = false;
    unsigned int errorCode = 0;
    std::string errorFile;
    int errorLine = 0;
    int errorErrno = 0;  // 0: errno is left alone
};

// Reads and checks the plan at `path`. False, with `error` set, when it cannot be read or is
// not an array of well-formed rules.
bool LoadFaultPlan(const std::string& path, std::vector<FaultRule>* rules, std::string* error);

// The first rule that answers the call `name` with the arguments `args`, or null.
const FaultRule* FindRule(const std::vector<FaultRule>& rules, const char* name,
                          const Json::Value& args);

// Argument matching: numbers compare by value whatever their JSON kind (a lock word built as
// unsigned matches the integer of a plan), a null in `pattern` matches anything.
bool ArgumentMatches(const Json::Value& pattern, const Json::Value& actual);

}  // namespace standin
