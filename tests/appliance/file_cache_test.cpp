// Files kept by their identity: read from the disk once while they stay the same, read anew
// as soon as any process changed them.
#include "appliance/boundary/boundary.h"
#include "appliance/core/file_cache.h"
#include "appliance/core/store_files.h"
#include "tests/appliance/appliance_test_support.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

// Longer than the time a file must have stood unchanged before its bytes are kept.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Rewrites the file in place (same inode) and puts its modification time back, as a copy
// that keeps times would: only its change time tells.
void RewriteKeepingTimes(const std::string& path, const std::string& text) {
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    qiro::test::WriteFile(path, text);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string Read(const std::string& path) {
    std::string text;
    EXPECT_EQ(qiro::standin::ReadWholeFile(path, &text), qiro::standin::ReadResult::kRead);
    return text;
}

TEST(FileCache, ASettledFileIsReadFromTheDiskOnceAndAFreshOneEachTime) {
    qiro::test::TempFolder folder("qiro-cache");
    const std::string path = folder / "store";
    qiro::test::WriteFile(path, "fresh");
    unsigned long long before = qiro::standin::WholeFileReads();
    EXPECT_EQ(Read(path), "fresh");
    EXPECT_EQ(Read(path), "fresh");
    EXPECT_EQ(qiro::standin::WholeFileReads() - before, 2u) << "a file just written may change unseen";

    LetSettle();
    before = qiro::standin::WholeFileReads();
    std::shared_ptr<const std::string> first, second;
    ASSERT_EQ(qiro::standin::ReadWholeFileShared(path, &first), qiro::standin::ReadResult::kRead);
    ASSERT_EQ(qiro::standin::ReadWholeFileShared(path, &second), qiro::standin::ReadResult::kRead);
    EXPECT_EQ(qiro::standin::WholeFileReads() - before, 1u);
    EXPECT_EQ(first, second) << "the kept bytes themselves";
}

int gCopies = 0;

bool CopyText(const std::string& text, std::string* out) {
    ++gCopies;
    *out = text;
    return true;
}

TEST(FileCache, AFileOnlyItsOwnerMayReadIsNeverKeptNorWhatIsParsedFromIt) {
    qiro::test::TempFolder folder("qiro-cache");
    const std::string path = folder / "secrets";
    ASSERT_TRUE(qiro::standin::WriteFileAtomically(path, "42", 0600));
    LetSettle();
    const unsigned long long before = qiro::standin::WholeFileReads();
    EXPECT_EQ(Read(path), "42");
    EXPECT_EQ(Read(path), "42");
    EXPECT_EQ(qiro::standin::WholeFileReads() - before, 2u);

    qiro::standin::ParsedFiles<std::string> parsed;
    gCopies = 0;
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<const std::string> value;
        bool accepted = false;
        ASSERT_EQ(parsed.Get(path, CopyText, &value, &accepted), qiro::standin::ReadResult::kRead);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(*value, "42");
    }
    EXPECT_EQ(gCopies, 2);
}

// After a settled read is kept, each way a writer can change the file is seen at the next read.
TEST(FileCache, EveryChangeByAnotherWriterIsSeenAtTheNextRead) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        qiro::standin::ReadResult read;
        const char* text;
    };
    const Case cases[] = {
        {"replaced by a rename from another process, same size",
         [](const std::string& path) {
             const pid_t child = qiro::test::Spawn(
                 [&] { return qiro::standin::WriteFileAtomically(path, "after!") ? 0 : 1; });
             ASSERT_EQ(qiro::test::ExitStatus(child), 0);
         },
         qiro::standin::ReadResult::kRead, "after!"},
        {"rewritten in place, same size, times put back",
         [](const std::string& path) { RewriteKeepingTimes(path, "after!"); },
         qiro::standin::ReadResult::kRead, "after!"},
        {"grown in place", [](const std::string& path) { qiro::test::WriteFile(path, "before, longer"); },
         qiro::standin::ReadResult::kRead, "before, longer"},
        {"emptied", [](const std::string& path) { qiro::test::WriteFile(path, ""); },
         qiro::standin::ReadResult::kRead, ""},
        {"removed", [](const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0); },
         qiro::standin::ReadResult::kMissing, nullptr},
        {"made unreadable: a folder in its place",
         [](const std::string& path) {
             ASSERT_EQ(std::remove(path.c_str()), 0);
             ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
         },
         qiro::standin::ReadResult::kFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qiro::test::TempFolder folder("qiro-cache");
        const std::string path = folder / "store";
        qiro::test::WriteFile(path, "before");
        LetSettle();
        EXPECT_EQ(Read(path), "before");
        EXPECT_EQ(Read(path), "before");  // now kept
        c.change(path);
        std::string text = "untouched";
        EXPECT_EQ(qiro::standin::ReadWholeFile(path, &text), c.read);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(FileCache, ThisProcessReadsBackWhatItJustWrote) {
    qiro::test::TempFolder folder("qiro-cache");
    const std::string path = folder / "store";
    qiro::test::WriteFile(path, "before");
    LetSettle();
    EXPECT_EQ(Read(path), "before");
    for (const char* text : {"after!", "again!", "before"}) {
        ASSERT_TRUE(qiro::standin::WriteFileAtomically(path, text));
        EXPECT_EQ(Read(path), text);
    }
    ASSERT_TRUE(qiro::standin::AppendLineDurably(path, "line"));
    EXPECT_EQ(Read(path), "before\nline\n");
}

// Within a request a kept file is checked once: another process's change is seen by the next
// request, by a read after a writer's lock in this one, and between requests at once.
TEST(FileCache, ARequestChecksAFileOnceUntilItTakesAWritersLock) {
    qiro::test::TempFolder folder("qiro-cache");
    const std::string path = folder / "store";
    const std::string lock = folder / "store.lock";
    auto changeElsewhere = [&](const char* text) {
        const pid_t child = qiro::test::Spawn([&] { return qiro::standin::WriteFileAtomically(path, text) ? 0 : 1; });
        ASSERT_EQ(qiro::test::ExitStatus(child), 0);
        LetSettle();
    };
    qiro::test::WriteFile(path, "first");
    LetSettle();
    std::string error;
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(Read(path), "first");
    changeElsewhere("second");
    EXPECT_EQ(Read(path), "first") << "one request sees one version of the file";
    {
        qiro::standin::StoreLock writers(lock, false);
        EXPECT_EQ(Read(path), "first") << "a reader's lock changes nothing";
    }
    {
        qiro::standin::StoreLock writers(lock, true);
        EXPECT_EQ(Read(path), "second");
        changeElsewhere("third");
    }
    EXPECT_EQ(Read(path), "third") << "the rest of a request that took a writer's lock checks each read";

    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(Read(path), "third");
    ASSERT_TRUE(qiro::standin::WriteFileAtomically(path, "mine"));
    EXPECT_EQ(Read(path), "mine") << "this request's own write";
    changeElsewhere("fourth");
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(Read(path), "fourth") << "the next request";

    qiro::standin::EndRequest();
    changeElsewhere("fifth");
    EXPECT_EQ(Read(path), "fifth") << "between requests";
}

int gParses = 0;

bool ParseDigits(const std::string& text, int* out) {
    ++gParses;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoi(text);
    return true;
}

TEST(FileCache, AParsedValueIsParsedOncePerVersionOfItsFileRefusalsIncluded) {
    qiro::test::TempFolder folder("qiro-cache");
    const std::string path = folder / "number";
    qiro::standin::ParsedFiles<int> parsed;
    struct Step {
        const char* text;  // written and let settle first; null: the file is left as it is
        bool accepted;
        int value;
        int parses;  // parses so far
    };
    const Step steps[] = {
        {"12", true, 12, 1}, {nullptr, true, 12, 1}, {"x1", false, 0, 2},
        {nullptr, false, 0, 2}, {"34", true, 34, 3}, {nullptr, true, 34, 3},
    };
    gParses = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text ? step.text : "(unchanged)");
        if (step.text) {
            qiro::test::WriteFile(path, step.text);
            LetSettle();
        }
        std::shared_ptr<const int> value;
        bool accepted = false;
        ASSERT_EQ(parsed.Get(path, ParseDigits, &value, &accepted), qiro::standin::ReadResult::kRead);
        EXPECT_EQ(accepted, step.accepted);
        if (step.accepted) {
            EXPECT_EQ(*value, step.value);
        }
        EXPECT_EQ(gParses, step.parses);
    }
    std::shared_ptr<const int> value;
    bool accepted = false;
    EXPECT_EQ(parsed.Get(folder / "absent", ParseDigits, &value, &accepted),
              qiro::standin::ReadResult::kMissing);
}

}  // namespace
