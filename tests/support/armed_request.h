// A request armed for the stand-in: its fault plan written into a folder and named by
// QIRO_FAULTS, its journal named by QIRO_JOURNAL there, both cleared when the object goes.
#pragma once

#include "tests/support/journal.h"

#include <string>

namespace qirotest {

class ArmedRequest {
public:
    // `plan`: the fault plan as JSON text ("[]": no faults).
    ArmedRequest(const std::string& folder, const std::string& plan);
    ~ArmedRequest();
    ArmedRequest(const ArmedRequest&) = delete;
    ArmedRequest& operator=(const ArmedRequest&) = delete;

    // The journal file's bytes, and its calls.
    std::string JournalText() const;
    qirotest::Journal Journal() const { return ReadJournal(journal_); }

private:
    std::string journal_;
};

}  // namespace qirotest
