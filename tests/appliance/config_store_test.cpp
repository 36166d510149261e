// The main configuration store: key="value" lines under the root, written atomically under
// a lock, read by QLIBCFileGetKeyValue, QLIBCFileCheckKeyValue and QiroConf.
#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/store_files.h"
#include "platform/qlibc.h"
#include "tests/appliance/appliance_test_support.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qiro::test::JournaledRequest;
using qiro::test::ParseJson;
using qiro::test::ReadFile;
using qiro::test::TempAppliance;
using qiro::test::WriteFile;

// The name the store calls take. The plain ReadFile and WriteFile helpers need the real place
// under the temporary root, which appliance.PathOf gives.
constexpr const char* kInfo = "/etc/qiroinfo.conf";

// Every key of the file, failing the test on a line that is not key="value".
std::set<std::string> KeysOf(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The first '=' ends the key, so a value may contain more of them. The shortest good line
        // is k="", where '=' is at 1 and the length is 4, hence the test for equals + 3. A bad
        // line fails the test, but the loop goes on and reports the others too.
        const std::string::size_type equals = line.find('=');
        EXPECT_TRUE(equals != std::string::npos && line.size() >= equals + 3 && line[equals + 1] == '"' &&
                    line.back() == '"')
            << "not a key=\"value\" line: " << line;
        keys.insert(line.substr(0, equals));
    }
    return keys;
}

// A request trusts what it read of the file for the rest of it; its own write, under the
// writer's lock, must still start from what another process stored meanwhile.
TEST(ConfigStore, AWriteLaterInTheRequestThatReadTheFileKeepsAnotherProcesssKey) {
    TempAppliance appliance(ParseJson(R"({"config": {"supportmount": "yes"}})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // settled: its bytes are kept
    std::string error;
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    char value[16];
    // This read makes the request hold the file's content as it is before the other process
    // writes.
    ASSERT_GT(QLIBCFileGetKeyValue(kInfo, "supportmount", value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "yes");
    const pid_t other = qiro::test::Spawn([] { return QLIBCINFOSetKeyValue("other", "1") == 0 ? 0 : 1; });
    // Waiting here fixes the order: the other process's key is in the file before this one writes
    // its own.
    ASSERT_EQ(qiro::test::ExitStatus(other), 0);
    // If this write started from the content held since the first read, it would put back a file
    // without "other".
    EXPECT_EQ(QLIBCINFOSetKeyValue("mine", "2"), 0);
    EXPECT_GT(QLIBCFileGetKeyValue(kInfo, "other", value, sizeof value, 0), 0) << "not read again after the write";
    EXPECT_STREQ(value, "1");
    qiro::standin::EndRequest();
    EXPECT_EQ(KeysOf(appliance.ReadFile(kInfo)), (std::set<std::string>{"supportmount", "other", "mine"}));
}

TEST(ConfigStore, ConcurrentWritersInSeveralProcessesLoseNoKey) {
    TempAppliance appliance(ParseJson(R"({"config": {"supportmount": "yes"}})"));
    constexpr int kWriters = 6;
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // The key names carry the writer's number, so no two processes set the same key and a
        // missing key can only be a lost write. w is captured by value because each child needs
        // its own number.
        children.push_back(qiro::test::Spawn([w] {
            for (int k = 0; k < kKeysEach; ++k) {
                const std::string key = "w" + std::to_string(w) + "_k" + std::to_string(k);
                if (QLIBCINFOSetKeyValue(key.c_str(), std::to_string(k).c_str()) != 0) return 1;
            }
            return 0;
        }));
    }
    // All writers must have ended, each with status 0, before the file is judged.
    for (pid_t child : children) EXPECT_EQ(qiro::test::ExitStatus(child), 0);

    const std::set<std::string> keys = KeysOf(appliance.ReadFile(kInfo));
    // 6 writers times 25 keys, plus the one from the start, makes 151. KeysOf returns a set, so a
    // key written twice would not make up for a lost one.
    EXPECT_EQ(keys.size(), 1u + kWriters * kKeysEach);
    EXPECT_TRUE(keys.count("supportmount"));
    char value[16];
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeysEach; ++k) {
            const std::string key = "w" + std::to_string(w) + "_k" + std::to_string(k);
            ASSERT_GT(QLIBCFileGetKeyValue(kInfo, key.c_str(), value, sizeof value, 0), 0) << key;
            EXPECT_EQ(std::string(value), std::to_string(k));
        }
}

TEST(ConfigStore, AReaderNeverSeesAHalfWrittenFile) {
    TempAppliance appliance(ParseJson(R"({"config": {"a": "1", "z": "2"}})"));
    // The two values differ in letter and length, so a file cut short or mixed from both equals
    // neither whole version.
    const std::string first(20000, 'x');
    const std::string second(30000, 'y');
    const std::string path = appliance.PathOf(kInfo);
    ASSERT_EQ(QLIBCINFOSetKeyValue("big", first.c_str()), 0);
    // The exact bytes of each version are taken before the writer starts and are what each later
    // read is compared with.
    const std::string wholeFirst = ReadFile(path);
    ASSERT_EQ(QLIBCINFOSetKeyValue("big", second.c_str()), 0);
    const std::string wholeSecond = ReadFile(path);

    // Even rounds write the first value and odd ones the second, so the content changes with each
    // round.
    pid_t writer = qiro::test::Spawn([&] {
        for (int i = 0; i < 200; ++i)
            if (QLIBCINFOSetKeyValue("big", (i % 2 ? second : first).c_str()) != 0) return 1;
        return 0;
    });
    // Read for as long as the writer runs; both versions seen shows the reads overlapped it.
    int torn = 0, sawFirst = 0, sawSecond = 0, reads = 0;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. Once it has ended, the same call
    // collects it and fills status, so no second wait is needed.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        std::string text;
        // A missing file fails here as well: the path must lead to a whole file at each moment of
        // the replacement.
        ASSERT_EQ(qiro::standin::ReadWholeFile(path, &text), qiro::standin::ReadResult::kRead);
        ++reads;
        if (text == wholeFirst) {
            ++sawFirst;
        } else if (text == wholeSecond) {
            ++sawSecond;
        } else {
            ++torn;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST(ConfigStore, ARefusedKeyOrValueReturnsMinusOneAndChangesNothing) {
    TempAppliance appliance(ParseJson(R"({"config": {"FB_SHARING_SETTING": "per_user"}})"));
    const std::string before = appliance.ReadFile(kInfo);
    struct Case {
        const char* key;
        std::string value;
    };
    // Each entry holds one thing the line format cannot take. The first would, if stored as it is,
    // end its line and add a second one that sets supportvostrel. Control characters, quotes and
    // backslashes are refused in values; a key must not be empty either, nor contain '=' or a
    // blank.
    const Case refused[] = {
        {"FB_SHARING_SETTING", "all\nsupportvostrel=\"yes\""},
        {"FB_SHARING_SETTING", "all\r"},
        {"FB_SHARING_SETTING", "a\"b"},
        {"FB_SHARING_SETTING", "a\\"},
        {"FB_SHARING_SETTING", "tab\there"},
        {"FB_SHARING_SETTING", "bell\x07"},
        {"FB_SHARING_SETTING", "del\x7f"},
        {"", "x"},
        {"a=b", "x"},
        {"a b", "x"},
        {"a\nb", "x"},
        {"a\"b", "x"},
        {"a\\b", "x"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        errno = 0;
        EXPECT_EQ(QLIBCINFOSetKeyValue(c.key, c.value.c_str()), -1);
        EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrRefusedValue);
        EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrRefusedValue);
        EXPECT_EQ(errno, EINVAL);
        // Checked in each round, so a failure is reported with the case that changed the file.
        EXPECT_EQ(appliance.ReadFile(kInfo), before);
    }
    EXPECT_EQ(QLIBCINFOSetKeyValue(nullptr, "x"), -1);
    EXPECT_EQ(QLIBCINFOSetKeyValue("k", nullptr), -1);
    EXPECT_EQ(appliance.ReadFile(kInfo), before);
    // Blanks and non-ASCII bytes inside a value are ordinary text.
    EXPECT_EQ(QLIBCINFOSetKeyValue("FB_SHARING_SETTING", "a b = c \xc3\xa9"), 0);
    char value[64];
    EXPECT_GT(QLIBCFileGetKeyValue(kInfo, "FB_SHARING_SETTING", value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "a b = c \xc3\xa9");
}

TEST(ConfigStore, WritingAKeyKeepsEveryOtherLineByteForByte) {
    TempAppliance appliance;
    const std::string original =
        "# comment line\n"
        "supportmount=\"no\"\n"
        "not a key line\n"
        "\n"
        "  spaced=\"kept\"\n"
        "supportmount=\"yes\"\n"
        "trailing=\"no newline\"";
    // Written past the store, which would not produce such lines itself.
    WriteFile(appliance.PathOf(kInfo), original);

    // The last line of a repeated key is the one that counts, and the one replaced.
    ASSERT_EQ(QLIBCINFOSetKeyValue("supportmount", "maybe"), 0);
    // Only the second supportmount line changes: the earlier one stays, and the file still ends
    // without a line break.
    EXPECT_EQ(appliance.ReadFile(kInfo),
              "# comment line\nsupportmount=\"no\"\nnot a key line\n\n  spaced=\"kept\"\n"
              "supportmount=\"maybe\"\ntrailing=\"no newline\"");
    // A new key goes to the end. The last line had no line break, so one must be added first, or
    // both entries would share a line.
    ASSERT_EQ(QLIBCINFOSetKeyValue("fresh", ""), 0);
    EXPECT_EQ(appliance.ReadFile(kInfo),
              "# comment line\nsupportmount=\"no\"\nnot a key line\n\n  spaced=\"kept\"\n"
              "supportmount=\"maybe\"\ntrailing=\"no newline\"\nfresh=\"\"\n");
    char value[64];
    EXPECT_GT(QLIBCFileGetKeyValue(kInfo, "supportmount", value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "maybe");
}

TEST(ConfigStore, GetKeyValueResults) {
    TempAppliance appliance(ParseJson(R"({"config": {"name": "volume1", "empty": ""}})"));
    struct Case {
        const char* file;
        const char* key;
        int size;
        int result;
        const char* buffer;  // after the call; "untouched" keeps the fill
    };
    // The result counts the NUL: "volume1" has 7 characters and gives 8. A result equal to the
    // size does not tell a full copy from a cut one, as sizes 8 and 4 show. An empty value gives 1
    // and an unset key 0, so the two can be told apart. A size of 0, a relative path, a path with
    // ".." and a folder are errors.
    const Case cases[] = {
        {kInfo, "name", 64, 8, "volume1"},
        {kInfo, "name", 8, 8, "volume1"},
        {kInfo, "name", 4, 4, "vol"},      // cut to size - 1, NUL-terminated
        {kInfo, "name", 1, 1, ""},
        {kInfo, "empty", 64, 1, ""},       // set, to nothing
        {kInfo, "nam", 64, 0, "untouched"},
        {kInfo, "missing", 64, 0, "untouched"},
        {"/etc/none.conf", "name", 64, 0, "untouched"},  // a missing file sets no key
        {kInfo, "name", 0, -1, "untouched"},
        {"etc/qiroinfo.conf", "name", 64, -1, "untouched"},
        {"/etc/../etc/qiroinfo.conf", "name", 64, -1, "untouched"},
        {"/etc", "name", 64, -1, "untouched"},  // a folder cannot be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.key + " " + std::to_string(c.size));
        // Filled anew for each case, so a call that must not write to it is caught.
        char buffer[64] = "untouched";
        const int result = QLIBCFileGetKeyValue(c.file, c.key, buffer, c.size, 0);
        // For errors only the sign is checked, so the -1 in the table means any negative result.
        if (c.result < 0) {
            EXPECT_LT(result, 0);
        } else {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_STREQ(buffer, c.buffer);
    }
    EXPECT_LT(QLIBCFileGetKeyValue(kInfo, "name", nullptr, 64, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrBadArgument);
}

TEST(ConfigStore, CheckKeyValueIsOneExactlyOnEquality) {
    TempAppliance appliance(ParseJson(R"({"config": {"supportmount": "yes", "x": "Yes"}})"));
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "supportmount", "yes", 0), 1);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "x", "yes", 0), 0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "supportmount", "ye", 0), 0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "supportmount", "yes ", 0), 0);
    // A key that is not there does not equal the empty text.
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "absent", "", 0), 0);
    // An error is negative and so not 0: a caller has to compare with 1, or it would take an
    // unreadable file for a match.
    EXPECT_LT(QLIBCFileCheckKeyValue("/etc", "supportmount", "yes", 0), 0);
    EXPECT_LT(QLIBCFileCheckKeyValue(kInfo, "supportmount", nullptr, 0), 0);
}

TEST(QiroConf, TextsComeFromTheSnapshotAndStayValidWhileTheReaderLives) {
    TempAppliance appliance(ParseJson(
        R"({"config": {"supportmount": "yes"}, "defaults": {"supportvostrel": "yes", "supportmount": "no"}})"));
    const char* fallback = "fallback";
    QIRO::QiroConf reader;
    const char* mount = reader.Info("supportmount", fallback);
    EXPECT_STREQ(mount, "yes");
    EXPECT_STREQ(reader.Def("supportmount", fallback), "no");
    EXPECT_STREQ(reader.Def("supportvostrel", fallback), "yes");
    // On two char pointers EXPECT_EQ compares addresses, not text. The key is set among the
    // defaults, and Info does not look there.
    EXPECT_EQ(reader.Info("supportvostrel", fallback), fallback);  // the fallback pointer itself
    EXPECT_EQ(reader.Info(nullptr, fallback), fallback);

    ASSERT_EQ(QLIBCINFOSetKeyValue("supportmount", "no, not any more"), 0);
    // The pointer was handed out before the write. It must still lead to the old text, so the
    // reader has to keep its own copy as long as it lives.
    EXPECT_STREQ(mount, "yes");
    EXPECT_STREQ(reader.Info("supportmount", fallback), "yes");
    // A reader made after the write takes a new snapshot and sees the new value.
    QIRO::QiroConf later;
    EXPECT_STREQ(later.Info("supportmount", fallback), "no, not any more");
}

TEST(QiroConf, AnUnreadableFileGivesTheFallback) {
    TempAppliance appliance(ParseJson(R"({"config": {"supportmount": "yes"}})"));
    ASSERT_EQ(std::remove(appliance.PathOf(kInfo).c_str()), 0);
    // A folder at that path exists but cannot be read as a file, which is a different case from a
    // missing file.
    ASSERT_TRUE(qiro::standin::MakeDirectories(appliance.PathOf(kInfo)));  // a folder in its place
    QIRO::QiroConf reader;
    const char* fallback = "";
    EXPECT_EQ(reader.Info("supportmount", fallback), fallback);
}

// A rule for a text call needs a string as its result. "planned" is one and is returned; the 7 for
// Def is not, so the caller's own fallback pointer comes back. The key "other" fits no rule and is
// read from the store.
TEST(QiroConf, APlannedTextIsTheAnswerAndAnythingElseTheFallback) {
    TempAppliance appliance(ParseJson(R"({"config": {"supportmount": "yes", "other": "v"}})"));
    JournaledRequest boundary(appliance, R"([
        {"call": "QiroConf::Info", "args": ["supportmount"], "result": "planned"},
        {"call": "QiroConf::Def", "result": 7}
    ])");
    const char* fallback = "fb";
    QIRO::QiroConf reader;
    EXPECT_STREQ(reader.Info("supportmount", fallback), "planned");
    EXPECT_STREQ(reader.Info("other", fallback), "v");
    EXPECT_EQ(reader.Def("supportvostrel", fallback), fallback);
}

}  // namespace
