// A request armed for the stand-in: its fault plan written into a folder and named by
// QIRO_FAULTS, its journal named by QIRO_JOURNAL there, both cleared when the object goes.
#pragma once

#include "tests/gtest_helpers/journal.h"

#include <json/value.h>

#include <string>

namespace qiro::test {

// A fault plan of one rule: `call` answers `result`, with the error code `code` when it is not 0.
Json::Value FaultRule(const char* call, const Json::Value& result, unsigned int code = 0);

class ArmedRequest {
public:
    // `plan`: the fault plan as JSON text ("[]": no faults).
    ArmedRequest(const std::string& folder, const std::string& plan);
    ~ArmedRequest();
    ArmedRequest(const ArmedRequest&) = delete;
    ArmedRequest& operator=(const ArmedRequest&) = delete;

    // The journal file's bytes, and its calls.
    std::string JournalText() const;
    qiro::test::Journal Journal() const { return ReadJournal(journal_); }

private:
    std::string journal_;
};

}  // namespace qiro::test
