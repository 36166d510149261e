// `settings set` expects, for each key it changes, the value it read: another command that
// changes a different key between this one's read and its write is kept and never conflicts;
// one that changes the same key refuses it, naming the key, with nothing stored. In process
// and over `--url`, with the other command run for real between the two.
#include "host/settings/settings_command.h"
#include "host/settings/keyed_change.h"
#include "host/settings/settings_transport.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace qiro::test {
namespace {

using qiro::host::settings::Accounts;
using qiro::host::settings::KeyedChange;
using qiro::host::settings::SettingsTransport;

// The command's own transport, with `meanwhile` run once just before its change is sent.
class Interleaved : public SettingsTransport {
public:
    Interleaved(std::unique_ptr<SettingsTransport> inner, std::function<void()> meanwhile)
        : inner_(std::move(inner)), meanwhile_(std::move(meanwhile)) {}
    qiro::host::Answer Call(const std::string& method, const Json::Value& params) override {
        return inner_->Call(method, params);
    }
    qiro::host::Answer Change(const std::vector<Json::Value>& sets) override {
        Meanwhile();
        return inner_->Change(sets);
    }
    qiro::host::Answer ChangeKeys(const KeyedChange& change, const Accounts& accounts) override {
        Meanwhile();
        return inner_->ChangeKeys(change, accounts);
    }
    void RestoringEntry(long long id, bool before) override { inner_->RestoringEntry(id, before); }
    qiro::host::Result<Accounts> ReadAccounts() override { return inner_->ReadAccounts(); }
    std::optional<Json::Value> RecordAfterSet() override { return inner_->RecordAfterSet(); }
    qiro::host::Result<Json::Value> ReadHistory(int count) override { return inner_->ReadHistory(count); }
    qiro::host::Result<Json::Value> ReadHistoryEntry(long long id) override { return inner_->ReadHistoryEntry(id); }
    qiro::host::Answer ReadView(qiro::host::ViewKind kind, const std::string& name) override {
        return inner_->ReadView(kind, name);
    }
    qiro::host::Result<std::vector<std::string>> HistoryStores() override { return inner_->HistoryStores(); }

private:
    void Meanwhile() {
        if (meanwhile_) meanwhile_();
        meanwhile_ = nullptr;
    }
    std::unique_ptr<SettingsTransport> inner_;
    std::function<void()> meanwhile_;
};

// `qiro-webapi ARGS` run in this process, its transport wrapped so that `meanwhile` runs
// between its read and its write.
CommandResult RunInterleaved(std::vector<std::string> args, std::function<void()> meanwhile) {
    CLI::App app;
    qiro::host::settings::SettingsCommand command(app, [&meanwhile](std::unique_ptr<SettingsTransport> inner) {
        return std::make_unique<Interleaved>(std::move(inner), meanwhile);
    });
    args.insert(args.begin(), "qiro-webapi");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    app.parse(static_cast<int>(argv.size()), argv.data());
    CommandResult result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    result.status = command.Run();
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
}

std::string ModulesFolder() { return std::filesystem::path(QIRO_MODULE_PATH).parent_path().string(); }

Json::Value State() {
    Json::Value state = ServedState();
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    state["config"]["sharing_default_limit"] = "77";
    state["sharing_privileges"] = J(R"({"0": {}, "1": {}, "2": {}, "3": {}})");
    state["sharing_limits"] = J(R"({"1025": 3})");
    return state;
}

struct Interleaving {
    const char* label;
    const char* other;  // the edit of the command run between this one's read and its write
    const char* otherShown;  // `show` of the key it changes, after both: "KEY=VALUE"
    const char* mine;
    const char* mineShown;   // the same of this one's, when it lands
    const char* conflictOn;  // the key this one is refused on; "" when both land
};

void PrintTo(const Interleaving& row, std::ostream* out) { *out << row.label; }

const Interleaving kInterleavings[] = {
    {"different_keys", "vd_allow=everyone", "vd_allow=everyone", "sharing_default_limit=55", "sharing_default_limit=55", ""},
    {"same_key", "sharing_default_limit=66", "sharing_default_limit=66", "sharing_default_limit=55", "", "sharing_default_limit"},
    {"limits_of_different_users", "link_limit.bob=9", "link_limit.bob=9", "link_limit.alice=5", "link_limit.alice=5", ""},
    {"limit_of_the_same_user", "link_limit.alice=9", "link_limit.alice=9", "link_limit.alice=5", "", "link_limit"},
    {"a_list_and_another_key", "sharing_users+=bob", "sharing_users=bob", "vd_allow=everyone", "vd_allow=everyone", ""},
    {"same_list", "sharing_users+=bob", "sharing_users=bob", "sharing_users+=alice", "", "sharing_privilege"},
};

// The value `show KEY` prints for "KEY=VALUE" is VALUE.
void ExpectShown(const std::function<std::string(const std::string&)>& show, const std::string& shown) {
    const size_t equals = shown.find('=');
    EXPECT_EQ(shown.substr(equals + 1) + "\n", show(shown.substr(0, equals))) << shown;
}

// `show` and `history` as they answer after both commands; `mine` is what this one printed.
void ExpectOutcome(const Interleaving& row, const CommandResult& mine,
                   const std::function<std::string(const std::string&)>& show, size_t entries) {
    ExpectShown(show, row.otherShown);
    if (row.conflictOn[0] == '\0') {
        EXPECT_EQ(0, mine.status) << mine.err;
        ExpectShown(show, row.mineShown);
        EXPECT_EQ(1u, Lines(mine.out).size()) << "its own change is said, not the other's: " << mine.out;
        EXPECT_EQ(2u, entries) << "one entry each";
        return;
    }
    EXPECT_EQ(2, mine.status) << "a conflict's exit status: " << mine.err;
    EXPECT_NE(std::string::npos, mine.err.find(std::string(row.conflictOn) + " (stored now: ")) << mine.err;
    EXPECT_NE(std::string::npos, mine.err.find("nothing was stored")) << mine.err;
    EXPECT_NE(std::string::npos, mine.err.find("(code 9010)")) << mine.err;
    EXPECT_EQ(1u, entries) << "the refused change leaves no entry";
}

// Row's `mine` set, with row's `other` set run between its read and its write; `settings`
// makes a settings command line of the way under test.
void ExpectInterleaved(const Interleaving& row,
                       const std::function<std::vector<std::string>(std::vector<std::string>)>& settings) {
    const CommandResult mine = RunInterleaved(settings({"set", row.mine}), [&] {
        const CommandResult other = RunWebapi(settings({"set", row.other}));
        EXPECT_EQ(0, other.status) << other.err;
    });
    const auto show = [&](const std::string& key) { return RunWebapi(settings({"show", key})).out; };
    ExpectOutcome(row, mine, show, J(RunWebapi(settings({"--json", "history"})).out)["data"]["entries"].size());
}

class InterleavedSet : public ::testing::TestWithParam<Interleaving> {};

TEST_P(InterleavedSet, InProcessADifferentKeyLandsAndTheSameKeyIsRefused) {
    const Interleaving& row = GetParam();
    TempAppliance appliance(State());
    const auto settings = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"settings", "--root", appliance.Root(), "--user", "admin", "--modules", ModulesFolder()};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    ExpectInterleaved(row, settings);
}

TEST_P(InterleavedSet, OverHttpADifferentKeyLandsAndTheSameKeyIsRefused) {
    const Interleaving& row = GetParam();
    ServedAppliance served({"--workers", "1"}, State());
    ScratchFile password("admin-pw\n");
    const auto settings = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"settings", "--url", served.Url(), "--user", "admin",
                                         "--password-file", password.Path(), "--modules", ModulesFolder()};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    ExpectInterleaved(row, settings);
}

INSTANTIATE_TEST_SUITE_P(Edits, InterleavedSet, ::testing::ValuesIn(kInterleavings),
                         [](const ::testing::TestParamInfo<Interleaving>& info) { return std::string(info.param.label); });

// An import makes the settings equal to its file: a key the file holds that another change
// touched since the import read it refuses the import, also when the import left it as read.
TEST(InterleavedImport, AKeyTheFileHoldsChangedMeanwhileRefusesIt) {
    TempAppliance appliance(State());
    const std::vector<std::string> base = {"settings", "--root", appliance.Root(), "--user", "admin", "--modules", ModulesFolder()};
    ScratchFile file(R"({"sharing_default_limit": 77, "vd_allow": "everyone"})");
    std::vector<std::string> import = base;
    import.insert(import.end(), {"import", file.Path()});
    const CommandResult run = RunInterleaved(import, [&] {
        std::vector<std::string> other = base;
        other.insert(other.end(), {"set", "sharing_default_limit=66"});
        EXPECT_EQ(0, RunWebapi(other).status);
    });
    EXPECT_EQ(2, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("sharing_default_limit (stored now: 66)")) << run.err;
    std::vector<std::string> show = base;
    show.insert(show.end(), {"show", "vd_allow", "sharing_default_limit"});
    EXPECT_EQ("admin\n66\n", RunWebapi(show).out) << "nothing of the import was stored";
}

}  // namespace
}  // namespace qiro::test
