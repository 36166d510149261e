// What the stores' tests share: the journal and the fault plan of one test appliance.
#pragma once

#include "appliance/standin.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qirotest {

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A request that journals into a file under the appliance's root and answers from `rules`
// (an array of fault rules; empty: no faults). Afterwards the stand-in neither journals nor
// faults any more.
class JournaledRequest {
public:
    explicit JournaledRequest(const TempAppliance& appliance,
                              const Json::Value& rules = Json::Value(Json::arrayValue))
        : journal_(appliance.Root() + "/journal.jsonl") {
        std::string faults = appliance.Root() + "/faults.json";
        WriteText(faults, Json::writeString(Json::StreamWriterBuilder(), rules));
        setenv("QIRO_JOURNAL", journal_.c_str(), 1);
        setenv("QIRO_FAULTS", faults.c_str(), 1);
        std::string error;
        EXPECT_TRUE(standin::BeginRequest(&error)) << error;
    }
    ~JournaledRequest() {
        unsetenv("QIRO_JOURNAL");
        unsetenv("QIRO_FAULTS");
        std::string ignored;
        standin::BeginRequest(&ignored);
    }
    JournaledRequest(const JournaledRequest&) = delete;
    JournaledRequest& operator=(const JournaledRequest&) = delete;

    const std::string& JournalPath() const { return journal_; }

private:
    std::string journal_;
};

inline std::vector<Json::Value> JournalLines(const std::string& journal) {
    std::ifstream in(journal);
    std::vector<Json::Value> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(ParseJson(line));
    return lines;
}

// One fault rule: `call` answers `result`, with the error code `code` when it is not 0.
inline Json::Value FaultRule(const char* call, const Json::Value& result, unsigned int code = 0) {
    Json::Value rule(Json::objectValue);
    rule["call"] = call;
    rule["result"] = result;
    if (code) rule["error"]["code"] = code;
    Json::Value rules(Json::arrayValue);
    rules.append(rule);
    return rules;
}

}  // namespace qirotest
