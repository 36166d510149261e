#include "appliance/boundary/fault_plan.h"

#include "appliance/boundary/call_table.h"
#include "common/json_text.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace qiro::standin {

namespace {

// Returns false so that a check can set its message and leave in one statement.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// As strict as a state file: one document, no key named twice.
bool ReadPlanDocument(const std::string& path, Json::Value* document, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "the fault plan " + path + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::string parseErrors;
    if (!qiro::common::ParseJsonText(text.str(), document, &parseErrors))
        return Fail(error, "the fault plan " + path + " is not JSON: " + parseErrors);
    if (!document->isArray()) return Fail(error, "the fault plan " + path + " is not an array of rules");
    return true;
}

// The bounds are doubles, which hold every 32-bit limit exactly, so one helper serves signed and
// unsigned ranges. Booleans are kept out explicitly: true is not accepted as 1.
bool IsIntegerIn(const Json::Value& value, double low, double high) {
    return value.isIntegral() && !value.isBool() && value.asDouble() >= low && value.asDouble() <= high;
}

bool ParseError(const Json::Value& error, FaultRule* rule, std::string* message) {
    if (!error.isObject()) return Fail(message, "\"error\" is not an object");
    // Set even for an empty object, so "error": {} still makes the rule record an error. Members
    // left out keep the defaults of FaultRule.
    rule->hasError = true;
    if (error.isMember("code")) {
        if (!IsIntegerIn(error["code"], 0, 4294967295.0)) return Fail(message, "\"error.code\" is not an unsigned integer");
        rule->errorCode = error["code"].asUInt();
    }
    if (error.isMember("file")) {
        if (!error["file"].isString()) return Fail(message, "\"error.file\" is not a text");
        rule->errorFile = error["file"].asString();
    }
    if (error.isMember("line")) {
        if (!IsIntegerIn(error["line"], -2147483648.0, 2147483647.0)) return Fail(message, "\"error.line\" is not an integer");
        rule->errorLine = error["line"].asInt();
    }
    if (error.isMember("errno")) {
        if (!IsIntegerIn(error["errno"], 0, 2147483647.0)) return Fail(message, "\"error.errno\" is not an errno value");
        rule->errorErrno = error["errno"].asInt();
    }
    return true;
}

// "nth" from 1, "times" from 1; the counts stay within 32 bits on every target.
bool ParseCount(const Json::Value& item, const char* member, unsigned long* count, std::string* message) {
    if (!item.isMember(member)) return true;
    if (!IsIntegerIn(item[member], 1, 4294967295.0))
        return Fail(message, std::string("\"") + member + "\" is not a whole number from 1");
    *count = static_cast<unsigned long>(item[member].asUInt());
    return true;
}

bool ParseRule(const Json::Value& item, FaultRule* rule, std::string* message) {
    if (!item.isObject()) return Fail(message, "a rule is not an object");
    if (!item["call"].isString() || item["call"].asString().empty())
        return Fail(message, "a rule has no \"call\" name");
    rule->call = item["call"].asString();
    // A misspelt name would never fire, and the test that relies on it would pass unfaulted.
    if (!FindCallNamed(rule->call))
        return Fail(message, "no platform call is named \"" + rule->call + "\"");
    if (!ParseCount(item, "nth", &rule->nth, message) || !ParseCount(item, "times", &rule->times, message))
        return false;
    if (item.isMember("args")) {
        if (!item["args"].isArray()) return Fail(message, "\"args\" is not an array");
        rule->hasArgs = true;
        rule->args = item["args"];
    }
    rule->result = item.get("result", Json::Value());
    if (item.isMember("error")) return ParseError(item["error"], rule, message);
    return true;
}

}  // namespace

// `rules` is cleared only once the document has been read as an array. If a later rule is
// malformed, the ones before it remain in the list, so a caller must discard or clear it after
// false.
bool LoadFaultPlan(const std::string& path, std::vector<FaultRule>* rules, std::string* error) {
    Json::Value document;
    if (!ReadPlanDocument(path, &document, error)) return false;
    rules->clear();
    for (Json::ArrayIndex i = 0; i < document.size(); ++i) {
        FaultRule rule;
        std::string message;
        if (!ParseRule(document[i], &rule, &message))
            return Fail(error, "the fault plan " + path + ", rule " + std::to_string(i) + ": " + message);
        rules->push_back(std::move(rule));
    }
    return true;
}

// Compares one argument with its pattern and recurses into arrays and objects, so the null
// wildcard works at any depth: [1, null] fits [1, "x"].
bool ArgumentMatches(const Json::Value& pattern, const Json::Value& actual) {
    if (pattern.isNull()) return true;
    if (pattern.isNumeric() && !pattern.isBool() && actual.isNumeric() && !actual.isBool()) {
        // Whole numbers are compared as 64-bit integers, because doubles would merge neighbours
        // above 2^53, such as 9007199254740992 and 9007199254740993. The unsigned comparison
        // serves values above the signed range.
        if (pattern.isIntegral() && actual.isIntegral()) {
            if (pattern.isInt64() && actual.isInt64()) return pattern.asInt64() == actual.asInt64();
            if (pattern.isUInt64() && actual.isUInt64()) return pattern.asUInt64() == actual.asUInt64();
            return false;  // one is negative, the other beyond the signed range
        }
        // Reached when at least one side is not a whole 64-bit number, such as 1.5.
        return pattern.asDouble() == actual.asDouble();
    }
    if (pattern.isArray() && actual.isArray()) {
        // A nested array must have the same length, unlike the top-level argument list in
        // FindRule, where the pattern may be shorter.
        if (pattern.size() != actual.size()) return false;
        for (Json::ArrayIndex i = 0; i < pattern.size(); ++i)
            if (!ArgumentMatches(pattern[i], actual[i])) return false;
        return true;
    }
    if (pattern.isObject() && actual.isObject()) {
        // Equal sizes plus every pattern key found mean equal key sets. A null member accepts any
        // value, but its key must still be present.
        if (pattern.size() != actual.size()) return false;
        for (const std::string& key : pattern.getMemberNames())
            if (!actual.isMember(key) || !ArgumentMatches(pattern[key], actual[key])) return false;
        return true;
    }
    // Texts, booleans and mixed kinds end here; the text "1" does not equal the number 1.
    return pattern == actual;
}

bool RuleMatches(const FaultRule& rule, const char* name, const Json::Value& args) {
    if (rule.call != name) return false;
    if (!rule.hasArgs) return true;
    for (Json::ArrayIndex i = 0; i < rule.args.size(); ++i) {
        const bool present = args.isArray() && i < args.size();
        if (!rule.args[i].isNull() && !(present && ArgumentMatches(rule.args[i], args[i]))) return false;
    }
    return true;
}

FaultPlan::FaultPlan(std::vector<FaultRule> rules)
    : rules_(std::move(rules)), matched_(new std::atomic<unsigned long>[rules_.size()]) {
    for (size_t i = 0; i < rules_.size(); ++i) matched_[i].store(0);
}

bool FaultPlan::Names(const char* name) const {
    for (const FaultRule& rule : rules_)
        if (rule.call == name) return true;
    return false;
}

const FaultRule* FaultPlan::Answer(const char* name, const Json::Value& args) const {
    const FaultRule* answer = nullptr;
    // Every matching rule counts the call, also those behind the one that answers, so that
    // a rule's "nth" means the same whatever stands before it in the plan.
    for (size_t i = 0; i < rules_.size(); ++i) {
        const FaultRule& rule = rules_[i];
        if (!RuleMatches(rule, name, args)) continue;
        const unsigned long ordinal = matched_[i].fetch_add(1) + 1;
        const bool inWindow = ordinal >= rule.nth && (rule.times == 0 || ordinal - rule.nth < rule.times);
        if (inWindow && !answer) answer = &rule;
    }
    return answer;
}

}  // namespace qiro::standin
