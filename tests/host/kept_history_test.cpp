// A worker keeps the settings history open across "set"s. An operator may remove the file or
// put another in its place while it runs: the next entry must land in the file at the path,
// and dropping the stale connection must not take away the newer file's log.
#include "appliance/core/layout.h"
#include "host/history/kept_history.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

namespace qiro::test {
namespace {

qiro::host::HistoryEntry EntryBy(const std::string& user) {
    qiro::host::HistoryEntry entry;
    entry.user = user;
    entry.channel = "api";
    return entry;
}

// The users of the entries that a store opened afresh finds, newest first.
std::vector<std::string> UsersFound(const std::string& root) {
    qiro::host::Result<std::unique_ptr<qiro::host::HistoryStore>> store = qiro::host::HistoryStore::Open(root);
    if (!store.Ok()) return {"cannot open: " + store.Message()};
    qiro::host::Result<std::vector<qiro::host::HistoryEntry>> entries = store.Value()->List(0, 10);
    if (!entries.Ok()) return {"cannot list: " + entries.Message()};
    std::vector<std::string> users;
    for (const qiro::host::HistoryEntry& entry : entries.Value()) users.push_back(entry.user);
    return users;
}

void RemoveStoreFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

TEST(KeptHistory, EntriesGoToTheFileAtThePathAfterItIsRemovedOrReplaced) {
    TempFolder root("kept-history");
    const std::string path = root / std::string(qiro::standin::kHistoryDbPath).substr(1);
    qiro::host::KeptHistory kept(root.Path());
    ASSERT_TRUE(kept.Append(EntryBy("first"), 100).Ok());
    EXPECT_EQ(std::vector<std::string>{"first"}, UsersFound(root.Path()));

    // Removed: the kept store makes a new file rather than writing into the unlinked one.
    RemoveStoreFiles(path);
    ASSERT_TRUE(kept.Append(EntryBy("after removal"), 100).Ok());
    EXPECT_EQ(std::vector<std::string>{"after removal"}, UsersFound(root.Path()));

    // Replaced while another connection holds the new file's log uncheckpointed: dropping the
    // stale connection leaves that log alone, so the other's entry stays.
    RemoveStoreFiles(path);
    qiro::host::Result<std::unique_ptr<qiro::host::HistoryStore>> other = qiro::host::HistoryStore::Open(root.Path());
    ASSERT_TRUE(other.Ok()) << other.Message();
    ASSERT_TRUE(other.Value()->Append(EntryBy("other"), 100).Ok());
    ASSERT_TRUE(kept.Append(EntryBy("kept"), 100).Ok());
    EXPECT_EQ((std::vector<std::string>{"kept", "other"}), UsersFound(root.Path()));
    const qiro::host::Result<std::vector<qiro::host::HistoryEntry>> listed = kept.List(0, 10);
    ASSERT_TRUE(listed.Ok()) << listed.Message();
    EXPECT_EQ(2u, listed.Value().size());
}

}  // namespace
}  // namespace qiro::test
