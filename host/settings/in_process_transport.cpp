#include "host/settings/in_process_transport.h"

#include "host/seams/accounts.h"
#include "host/history/history_json.h"
#include "host/history/history_store.h"
#include "host/history/recorded_set.h"
#include "host/host_errors.h"
#include "host/settings/schema_record_forms.h"
#include "host/system_log.h"

#include <cstdlib>
#include <iostream>

namespace qirosettings {

namespace {

void EchoLogLine(int, const std::string& line, void*) { std::cerr << line << "\n"; }

}  // namespace

InProcessTransport::InProcessTransport(std::string root, std::string user, const std::string& modulesFolder)
    : root_(std::move(root)), user_(std::move(user)), history_(root_) {
    setenv("QIRO_ROOT", root_.c_str(), 1);
    qirohost::Result<std::vector<std::unique_ptr<qirohost::LoadedModule>>> opened =
        qirohost::OpenModules(modulesFolder);
    if (opened.Ok())
        modules_ = std::move(opened.Value());
    else
        loadError_ = opened.Message();
    qirohost::SetLogSink(EchoLogLine, nullptr);
    if (modules_.empty()) return;
    forms_ = std::make_unique<SchemaRecordForms>(modules_);
    // A change that stopped unanswered is resolved before this one reads anything.
    const qirohost::Status resolved = qirohost::ResolvePendingAtStart(modules_, root_, *forms_);
    if (!resolved.Ok())
        std::cerr << "qiro-webapi settings: a pending change of the settings is not resolved: " << resolved.Message() << "\n";
}

qirohost::Answer InProcessTransport::ReadView(qirohost::ViewKind kind, const std::string& name) {
    if (modules_.empty()) return qirohost::HostAnswer(qirohost::kHostNoModule, loadError_);
    const std::unique_ptr<qirohost::UserDirectory> directory = qirohost::seams::ApplianceUserDirectory();
    return qirohost::ExplainSettings(modules_, *directory, kind, name, user_);
}

qirohost::Answer InProcessTransport::Call(const std::string& method, const Json::Value& params) {
    if (modules_.empty()) return qirohost::HostAnswer(qirohost::kHostNoModule, loadError_);
    qirohost::Request request;
    request.api = kSettingsApi;
    request.version = kSettingsVersion;
    request.method = method;
    request.user = user_;
    request.params = params;
    if (!qirohost::IsSettingsSet(request)) {
        qirohost::Answer answer = qirohost::RunRequest(modules_, request);
        if (qirohost::IsSettingsGet(request) && !answer.hostError && answer.code == 0)
            tag_ = qirohost::RecordTag(answer.data);
        return answer;
    }
    return Change({params});
}

qirohost::Answer InProcessTransport::Change(const std::vector<Json::Value>& sets) {
    if (modules_.empty()) return qirohost::HostAnswer(qirohost::kHostNoModule, loadError_);
    qirohost::SetContext context;
    context.root = root_;
    context.channel = "command line";
    context.history = &history_;
    context.forms = forms_.get();
    context.restoreOf = restoreOf_;
    const qirohost::SetPlanner asPlanned = [&sets](const Json::Value&, std::vector<Json::Value>* planned,
                                                   qirohost::Answer*) {
        *planned = sets;
        return true;
    };
    qirohost::RecordedSet outcome =
        qirohost::RunPlannedSets(modules_, user_, context, tag_.empty() ? nullptr : &tag_, asPlanned);
    tag_ = outcome.tag;
    after_ = outcome.after;
    return outcome.answer;
}

std::optional<Json::Value> InProcessTransport::RecordAfterSet() {
    if (!after_.isObject()) return std::nullopt;
    return after_;
}

qirohost::Result<Accounts> InProcessTransport::ReadAccounts() {
    Json::Value state(Json::objectValue);
    const qirohost::Status dumped = qirohost::seams::ListAccounts(root_, &state["users"], &state["groups"]);
    if (!dumped.Ok()) return dumped;
    return Accounts::FromState(state);
}

qirohost::Result<Json::Value> InProcessTransport::ReadHistory(int count) {
    qirohost::Result<std::unique_ptr<qirohost::HistoryStore>> history = qirohost::HistoryStore::Open(root_);
    if (!history.Ok()) return history.GetStatus();
    const qirohost::Result<std::vector<qirohost::HistoryEntry>> found = history.Value()->List(0, count);
    if (!found.Ok()) return found.GetStatus();
    Json::Value entries(Json::arrayValue);
    for (const qirohost::HistoryEntry& entry : found.Value()) entries.append(qirohost::HistoryEntryJson(entry, false));
    return entries;
}

qirohost::Result<Json::Value> InProcessTransport::ReadHistoryEntry(long long id) {
    qirohost::Result<std::unique_ptr<qirohost::HistoryStore>> history = qirohost::HistoryStore::Open(root_);
    if (!history.Ok()) return history.GetStatus();
    const qirohost::Result<std::optional<qirohost::HistoryEntry>> found = history.Value()->Find(id);
    if (!found.Ok()) return found.GetStatus();
    if (!found.Value())
        return qirohost::Failure("the history has no entry " + std::to_string(id), qirohost::kHostNoSuchHistoryEntry);
    return qirohost::HistoryEntryJson(*found.Value(), true);
}

qirohost::Result<std::vector<std::string>> InProcessTransport::HistoryStores() {
    std::vector<std::string> stores = {qirohost::HistoryPathUnder(root_)};
    for (const std::string& aside : qirohost::SetAsideHistories(root_)) stores.push_back(aside + " (set aside)");
    return stores;
}

}  // namespace qirosettings
