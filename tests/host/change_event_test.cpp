// The journal event of a completed change: who, from where, through what, which keys, how it
// ended, in fields of their own.
#include "host/history/change_event.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compares whole fields, so "QIRO_CODE=0" does not pass for "QIRO_CODE=01".
bool Has(const std::vector<std::string>& fields, const std::string& field) {
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

TEST(ChangeEvent, NamesTheUserAddressChannelKeysAndOutcome) {
    struct Case {
        const char* state;
        int code;
        std::vector<std::string> keys;
        const char* keysField;
        const char* messageEnd;
    };
    // State and code vary independently: a change may be "completed" with code 401. With no keys
    // the field is still expected, with nothing after its "=", while the message says "changed
    // nothing".
    const std::vector<Case> cases = {
        {"completed", 0, {"sharing_default_limit", "vd_allow"}, "QIRO_CHANGED_KEYS=sharing_default_limit,vd_allow",
         "completed, code 0, changed sharing_default_limit,vd_allow"},
        {"rolled back", 9014, {}, "QIRO_CHANGED_KEYS=", "rolled back, code 9014, changed nothing"},
        {"completed", 401, {"rf_allow"}, "QIRO_CHANGED_KEYS=rf_allow", "completed, code 401, changed rf_allow"},
    };
    for (const Case& c : cases) {
        // A new entry for each case, because the keys are appended and would otherwise pile up
        // from one case to the next.
        qiro::host::HistoryEntry entry;
        entry.id = 12;
        entry.user = "admin";
        entry.address = "192.0.2.7";
        entry.channel = "page";
        entry.state = c.state;
        entry.code = c.code;
        for (const std::string& key : c.keys) entry.changed.append(key);
        const std::vector<std::string> fields = qiro::host::ChangeEventFields(entry);
        SCOPED_TRACE(c.messageEnd);
        EXPECT_TRUE(Has(fields, "QIRO_USER=admin"));
        EXPECT_TRUE(Has(fields, "QIRO_ADDRESS=192.0.2.7"));
        EXPECT_TRUE(Has(fields, "QIRO_CHANNEL=page"));
        EXPECT_TRUE(Has(fields, "QIRO_HISTORY_ID=12"));
        EXPECT_TRUE(Has(fields, c.keysField));
        EXPECT_TRUE(Has(fields, std::string("QIRO_OUTCOME=") + c.state));
        EXPECT_TRUE(Has(fields, "QIRO_CODE=" + std::to_string(c.code)));
        EXPECT_EQ("MESSAGE=settings change 12 by admin from 192.0.2.7 (page): " + std::string(c.messageEnd), fields.front());
    }
}

// A line break in the name could make one event read as two, so the message must not carry it,
// while QIRO_USER must keep the exact name for whoever searches by it.
TEST(ChangeEvent, TheMessageIsOneLineWhateverTheUserName) {
    qiro::host::HistoryEntry entry;
    entry.user = "eve\nforged line";
    const std::vector<std::string> fields = qiro::host::ChangeEventFields(entry);
    EXPECT_EQ(std::string::npos, fields.front().find('\n'));
    EXPECT_TRUE(Has(fields, "QIRO_USER=eve\nforged line")) << "the field keeps the name as it is";
}

}  // namespace
