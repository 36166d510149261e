// `qiro-webapi settings`: shows the settings, changes some of them and keeps the rest, and
// copies them between appliances, through the unchanged settings API.
#pragma once

#include "host/settings/settings_transport.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qiro::host::settings {

struct SettingsOptions {
    std::string root;
    std::string url;
    std::string user;
    std::string passwordFile;
    std::string modules;
    std::string caFile;
    bool json = false;
    std::vector<std::string> keys;   // show
    std::vector<std::string> edits;  // set
    std::string file;                // export (optional), import, diff
    bool dryRun = false;             // import, restore
    bool restoreBefore = false;      // restore: the record before the entry
    bool ignoreUnknown = false;      // import: skip keys that are no setting
    int count = 20;                  // history
    bool stores = false;             // history --stores
    long long historyId = 0;         // restore
    std::string account;             // explain: the user (or with `group`, the group)
    bool group = false;              // explain
};

// What a test may put around the command's transport, to act between its read and its write.
using TransportWrapper = std::function<std::unique_ptr<SettingsTransport>(std::unique_ptr<SettingsTransport>)>;

class SettingsCommand {
public:
    explicit SettingsCommand(CLI::App& app, TransportWrapper wrap = nullptr);
    bool Parsed() const { return command_->parsed(); }
    int Run();

private:
    CLI::App* command_;
    std::string unknownSubcommand_;  // a word where a subcommand should be, to name it
    CLI::App* show_;
    CLI::App* set_;
    CLI::App* export_;
    CLI::App* import_;
    CLI::App* history_;
    CLI::App* restore_;
    CLI::App* diff_;
    CLI::App* explain_;
    SettingsOptions options_;
    TransportWrapper wrap_;
};

}  // namespace qiro::host::settings
