// The fault plan named by QIRO_FAULTS: which calls answer with a given result instead of
// doing their work.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qiro::standin {

struct FaultRule {
    std::string call;  // a name of the call table
    bool hasArgs = false;
    Json::Value args;    // the first arguments to match; a null element matches anything
    Json::Value result;  // what the call answers
    bool hasError = false;
    unsigned int errorCode = 0;
    std::string errorFile;
    int errorLine = 0;
    int errorErrno = 0;  // 0: errno is left alone
    // Which of the calls that the rule matches it answers, counted from 1 within a request:
    // the `nth` and then `times` calls in all (0: every later one). The default, every call.
    unsigned long nth = 1;
    unsigned long times = 0;
};

// Reads and checks the plan at `path`. False, with `error` set, when it cannot be read, is
// not an array of well-formed rules, or a rule names a call that is not in the call table.
bool LoadFaultPlan(const std::string& path, std::vector<FaultRule>* rules, std::string* error);

// Whether `rule` matches the call `name` with the arguments `args`, whatever its count.
bool RuleMatches(const FaultRule& rule, const char* name, const Json::Value& args);

// The rules of one request and how many calls each has matched so far.
class FaultPlan {
public:
    FaultPlan() : FaultPlan(std::vector<FaultRule>()) {}
    explicit FaultPlan(std::vector<FaultRule> rules);
    bool Empty() const { return rules_.empty(); }
    bool Names(const char* name) const;
    // Counts the call `name` with `args` for every rule that matches it, and gives the first of
    // those whose count falls in its window, or null. Safe from several threads.
    const FaultRule* Answer(const char* name, const Json::Value& args) const;

private:
    std::vector<FaultRule> rules_;
    std::unique_ptr<std::atomic<unsigned long>[]> matched_;  // one per rule
};

// Argument matching: numbers compare by value whatever their JSON kind (a lock word built as
// unsigned matches the integer of a plan), a null in `pattern` matches anything.
bool ArgumentMatches(const Json::Value& pattern, const Json::Value& actual);

}  // namespace qiro::standin
