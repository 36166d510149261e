// Power loss of the durable file layer, in the manner of LevelDB's fault-injection env: the
// layer writes into a model of the disk that keeps, at a cut, only what was flushed (file
// data up to its last fsync, folder entries up to the folder's last fsync). A cut after any
// call of a write must leave the store as the old version or the new one, never a mix or
// an empty file; once the write has returned, the new one.
#include "appliance/core/file_calls.h"
#include "appliance/core/layout.h"
#include "appliance/core/notifications.h"
#include "appliance/core/store_files.h"
#include "appliance/eventlog/event_log_store.h"
#include "appliance/standin.h"
#include "platform/qlibc.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The disk as a power cut sees it. Descriptors start high so that they never meet real ones.
class DiskModel {
public:
    void Seed(const std::string& path, const std::string& content) {
        inodes_.push_back({content, content});
        names_[path] = durable_[path] = static_cast<int>(inodes_.size() - 1);
    }
    // The file's content after a cut now; nullopt when the cut loses its name.
    std::optional<std::string> AfterCut(const std::string& path) const {
        const auto found = durable_.find(path);
        if (found == durable_.end()) return std::nullopt;
        return inodes_[found->second].synced;
    }
    std::optional<std::string> Now(const std::string& path) const {
        const auto found = names_.find(path);
        if (found == names_.end()) return std::nullopt;
        return inodes_[found->second].data;
    }

    int Open(const char* path, int flags) {
        if (flags & O_DIRECTORY) return NewDescriptor(-1, path);
        auto found = names_.find(path);
        if (found == names_.end()) {
            if (!(flags & O_CREAT)) return Fail(ENOENT);
            inodes_.push_back({});
            found = names_.emplace(path, static_cast<int>(inodes_.size() - 1)).first;
        }
        return NewDescriptor(found->second, path);
    }
    int MakeTemporary(char* pattern) {
        const std::string number = std::to_string(1000000 + ++temporaries_).substr(1);
        std::memcpy(std::strstr(pattern, "XXXXXX"), number.data(), 6);
        return Open(pattern, O_CREAT);
    }
    ssize_t Write(int fd, const void* data, size_t size) {
        inodes_[open_.at(fd).inode].data.append(static_cast<const char*>(data), size);
        return static_cast<ssize_t>(size);
    }
    ssize_t ReadAt(int fd, void* data, size_t size, off_t offset) {
        const std::string& content = inodes_[open_.at(fd).inode].data;
        if (offset >= static_cast<off_t>(content.size())) return 0;
        const size_t got = std::min(size, content.size() - static_cast<size_t>(offset));
        std::memcpy(data, content.data() + offset, got);
        return static_cast<ssize_t>(got);
    }
    int Stat(int fd, struct stat* info) {
        std::memset(info, 0, sizeof *info);
        info->st_size = static_cast<off_t>(inodes_[open_.at(fd).inode].data.size());
        return 0;
    }
    int Sync(int fd) {
        const Descriptor& descriptor = open_.at(fd);
        if (descriptor.inode >= 0) {
            inodes_[descriptor.inode].synced = inodes_[descriptor.inode].data;
            return 0;
        }
        // A folder: its entries as they are now become the ones a cut keeps.
        for (auto it = durable_.begin(); it != durable_.end();)
            it = qiro::standin::ParentFolder(it->first) == descriptor.path ? durable_.erase(it) : std::next(it);
        for (const auto& entry : names_)
            if (qiro::standin::ParentFolder(entry.first) == descriptor.path) durable_[entry.first] = entry.second;
        return 0;
    }
    int Close(int fd) { return open_.erase(fd) ? 0 : Fail(EBADF); }
    int Rename(const char* from, const char* to) {
        const auto found = names_.find(from);
        if (found == names_.end()) return Fail(ENOENT);
        const int inode = found->second;
        names_.erase(found);
        names_[to] = inode;
        return 0;
    }
    int Unlink(const char* path) { return names_.erase(path) ? 0 : Fail(ENOENT); }

private:
    struct Inode {
        std::string data;
        std::string synced;
    };
    struct Descriptor {
        int inode;  // -1 for a folder
        std::string path;
    };
    int NewDescriptor(int inode, const std::string& path) {
        open_[nextFd_] = {inode, path};
        return nextFd_++;
    }
    static int Fail(int error) {
        errno = error;
        return -1;
    }
    std::vector<Inode> inodes_;
    std::map<std::string, int> names_;    // folder entries now
    std::map<std::string, int> durable_;  // folder entries as of each folder's last flush
    std::map<int, Descriptor> open_;
    int nextFd_ = 100000;
    int temporaries_ = 0;
};

// The model in use, and what a cut after each call would keep of the watched file.
DiskModel* gDisk = nullptr;
std::string gWatched;
std::vector<std::optional<std::string>> gCuts;

template <typename R>
R Cut(R result) {
    gCuts.push_back(gDisk->AfterCut(gWatched));
    return result;
}

const qiro::standin::FileCalls kModelCalls = {
    [](const char* p, int f, mode_t) { return Cut(gDisk->Open(p, f)); },
    [](char* p) { return Cut(gDisk->MakeTemporary(p)); },
    [](int fd, const void* d, size_t n) { return Cut(gDisk->Write(fd, d, n)); },
    [](int fd, void* d, size_t n, off_t o) { return Cut(gDisk->ReadAt(fd, d, n, o)); },
    [](int fd, struct stat* s) { return Cut(gDisk->Stat(fd, s)); },
    [](int fd) { return Cut(gDisk->Sync(fd)); },
    [](int fd) { return Cut(gDisk->Sync(fd)); },
    [](int, mode_t) { return Cut(0); },
    [](int fd) { return Cut(gDisk->Close(fd)); },
    [](const char* a, const char* b) { return Cut(gDisk->Rename(a, b)); },
    [](const char* p) { return Cut(gDisk->Unlink(p)); },
};

// Runs `write` against the model with `path` holding `old` (nullopt: absent); the cuts seen.
struct Cuts {
    bool returned = false;
    std::optional<std::string> now;  // the file's content at the end, uncut
    std::vector<std::optional<std::string>> views;
};
Cuts UnderPowerCuts(const std::string& path, const std::optional<std::string>& old,
                    const std::function<bool()>& write) {
    DiskModel disk;
    if (old) disk.Seed(path, *old);
    gDisk = &disk;
    gWatched = path;
    gCuts.clear();
    qiro::standin::UseFileCalls(&kModelCalls);
    Cuts cuts;
    cuts.returned = write();
    qiro::standin::UseFileCalls(nullptr);
    cuts.now = disk.Now(path);
    cuts.views = gCuts;
    cuts.views.push_back(disk.AfterCut(path));  // a cut once the write has returned
    gDisk = nullptr;
    return cuts;
}

std::string Show(const std::optional<std::string>& content) {
    return content ? "\"" + *content + "\"" : "(absent)";
}

// Every cut keeps the old or the new version; the last (after the write returned) the new.
void ExpectOldOrNew(const Cuts& cuts, const std::optional<std::string>& old,
                    const std::optional<std::string>& wanted) {
    ASSERT_TRUE(cuts.returned);
    EXPECT_EQ(Show(cuts.now), Show(wanted));
    ASSERT_GT(cuts.views.size(), 3u);
    for (size_t i = 0; i < cuts.views.size(); ++i)
        EXPECT_TRUE(cuts.views[i] == old || cuts.views[i] == wanted)
            << "cut after call " << i + 1 << " keeps " << Show(cuts.views[i]);
    EXPECT_EQ(Show(cuts.views.back()), Show(wanted)) << "the returned write is not durable";
}

struct Case {
    const char* label;
    std::optional<std::string> old;
    bool append;
    std::string written;  // the content, or the line appended
    std::optional<std::string> wanted;
};

// Named by its label: the bytes of the record (padding among them) say nothing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class PowerLoss : public ::testing::TestWithParam<Case> {};

TEST_P(PowerLoss, ACutKeepsTheOldOrTheNewVersion) {
    const Case& c = GetParam();
    const std::string path = "/model/etc/store.json";
    const Cuts cuts = UnderPowerCuts(path, c.old, [&] {
        return c.append ? qiro::standin::AppendLineDurably(path, c.written)
                        : qiro::standin::WriteFileAtomically(path, c.written);
    });
    ExpectOldOrNew(cuts, c.old, c.wanted);
}

INSTANTIATE_TEST_SUITE_P(
    DurableFiles, PowerLoss,
    ::testing::Values(
        Case{"replace a file", std::string("{\"a\":1}\n"), false, "{\"a\":2,\"b\":3}\n", std::string("{\"a\":2,\"b\":3}\n")},
        Case{"make a new file", std::nullopt, false, "{\"a\":1}\n", std::string("{\"a\":1}\n")},
        Case{"replace with an empty log", std::string("{\"id\":1}\n"), false, "", std::string("")},
        Case{"append a line", std::string("{\"id\":1}\n"), true, "{\"id\":2}", std::string("{\"id\":1}\n{\"id\":2}\n")},
        Case{"append to a new log", std::nullopt, true, "{\"id\":1}", std::string("{\"id\":1}\n")},
        Case{"append after a torn line", std::string("{\"id\":1}\n{\"id\""), true, "{\"id\":2}",
             std::string("{\"id\":1}\n{\"id\"\n{\"id\":2}\n")}),
    [](const ::testing::TestParamInfo<Case>& info) { return qiro::test::CaseName(info.param.label); });

// A whole store write of the stand-in (the main configuration's read, change and replace).
TEST(PowerLossOfAStore, AConfigurationWriteKeepsTheOldOrTheNewFile) {
    qiro::test::TempAppliance appliance(qiro::test::BaseState());
    const std::string path = appliance.PathOf(qiro::standin::kInfoConfPath);
    const std::string old = appliance.ReadFile(qiro::standin::kInfoConfPath);
    const Cuts cuts = UnderPowerCuts(path, old, [] { return QLIBCINFOSetKeyValue("sharing_default_limit", "20") == 0; });
    ASSERT_TRUE(cuts.now);
    EXPECT_NE(cuts.now->find("sharing_default_limit=\"20\""), std::string::npos);
    EXPECT_NE(cuts.now->find("supportmount=\"yes\""), std::string::npos);
    ExpectOldOrNew(cuts, old, cuts.now);
}

// A log whose last append was cut short: the next entry is read whole, the torn one skipped.
TEST(PowerLossOfALog, TheEntryAfterATornLineIsKept) {
    qiro::test::TempAppliance appliance;
    const std::string events = appliance.PathOf(qiro::standin::kEventsPath);
    const std::string notifications = appliance.PathOf(qiro::standin::kNotificationsPath);
    qiro::test::WriteFile(events, "{\"id\":1,\"kind\":1,\"level\":2,\"texts\":[],\"time\":\"t\"}\n{\"id\":2,\"ki");
    qiro::test::WriteFile(notifications, "{\"kind\":\"service\",\"name\":\"a\"}\n{\"kind\":\"serv");
    ASSERT_TRUE(qiro::standin::AppendEvent(appliance.Root(), events, qiro::test::J(R"({"id": 3, "kind": 1, "level": 2, "texts": [], "time": "t"})")));
    ASSERT_TRUE(qiro::standin::RecordNotification(appliance.Root(), "hook", "b"));
    const Json::Value dump = appliance.Dump();
    EXPECT_EQ(qiro::test::Text(dump["notifications"]),
              R"([{"kind":"service","name":"a"},{"kind":"hook","name":"b"}])");
    ASSERT_EQ(dump["events"].size(), 2u);
    EXPECT_EQ(dump["events"][1]["id"].asInt(), 3);
}

}  // namespace
