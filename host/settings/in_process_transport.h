// The settings API served in this process, through the same loader and runner as `call`.
#pragma once

#include "host/history/kept_history.h"
#include "host/history/record_forms.h"
#include "host/history/recorded_set.h"
#include "host/settings/settings_transport.h"

#include <memory>
#include <vector>

namespace qiro::host::settings {

class InProcessTransport : public SettingsTransport {
public:
    // Points the stand-in at `root` and opens the modules of `modulesFolder`; the module's
    // log lines are echoed on standard error, as `call` does.
    InProcessTransport(std::string root, std::string user, const std::string& modulesFolder);
    qiro::host::Answer Call(const std::string& method, const Json::Value& params) override;
    qiro::host::Result<Accounts> ReadAccounts() override;
    std::optional<Json::Value> RecordAfterSet() override;
    qiro::host::Result<Json::Value> ReadHistory(int count) override;
    qiro::host::Result<Json::Value> ReadHistoryEntry(long long id) override;
    qiro::host::Answer ReadView(qiro::host::ViewKind kind, const std::string& name) override;
    qiro::host::Result<std::vector<std::string>> HistoryStores() override;
    qiro::host::Answer Change(const std::vector<Json::Value>& sets) override;
    // Checked and laid over the record that the host reads under its lock, as PATCH does.
    qiro::host::Answer ChangeKeys(const KeyedChange& change, const Accounts& accounts) override;
    void RestoringEntry(long long id, bool before) override {
        restoreOf_ = id;
        restoreBefore_ = before;
    }

private:
    qiro::host::SetContext Context();
    // Runs what `planner` makes of the record under the host's lock, recorded.
    qiro::host::Answer Run(const std::string* ifMatch, const qiro::host::SetPlanner& planner);

    std::string root_;
    std::string user_;
    std::vector<std::unique_ptr<qiro::host::LoadedModule>> modules_;
    std::string loadError_;
    std::string tag_;  // of the record last read or written; empty before the first
    Json::Value after_;  // the record the host read after the last "set"; null when none
    // The history the "set"s of this command (an import sends several) are recorded in.
    qiro::host::KeptHistory history_;
    std::unique_ptr<qiro::host::RecordForms> forms_;
    bool restoreBefore_ = false;
    long long restoreOf_ = 0;  // once the modules are loaded
};

}  // namespace qiro::host::settings
