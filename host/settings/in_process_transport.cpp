/*
 * Serves the settings API by running the loaded modules in this process. The constructor prepares
 * the environment, the modules and the record forms. After that, plain requests go straight to the
 * modules, while every change passes through Run, which hands a planner to the host's recorded
 * runner. A successful "get" and each run store the record's tag, and Change sends that tag back
 * as its precondition; ChangeKeys relies on expected values instead. When no module was loaded,
 * requests and changes answer kHostNoModule with the kept load error, though accounts and history
 * can still be read.
 */
#include "host/settings/in_process_transport.h"

#include "host/seams/accounts.h"
#include "host/history/history_json.h"
#include "host/history/history_store.h"
#include "host/history/recorded_set.h"
#include "host/host_errors.h"
#include "host/settings/keyed_change.h"
#include "host/settings/settings_patch.h"
#include "host/settings/schema_record_forms.h"
#include "host/system_log.h"

#include <cstdlib>
#include <iostream>

namespace qiro::host::settings {

namespace {

void EchoLogLine(int, const std::string& line, void*) { std::cerr << line << "\n"; }

}  // namespace

// history_ is built from root_ and not from the argument, which has been moved from by then. This
// depends on root_ being declared before history_ in the class.
InProcessTransport::InProcessTransport(std::string root, std::string user, const std::string& modulesFolder)
    : root_(std::move(root)), user_(std::move(user)), history_(root_) {
    // Set before the modules are opened, so that code running while they load already finds it.
    // The last argument replaces a value that the environment had before.
    setenv("QIRO_ROOT", root_.c_str(), 1);
    qiro::host::Result<std::vector<std::unique_ptr<qiro::host::LoadedModule>>> opened =
        qiro::host::OpenModules(modulesFolder);
    // A failed load does not stop construction: the message is kept, and each later request
    // answers with it.
    if (opened.Ok())
        modules_ = std::move(opened.Value());
    else
        loadError_ = opened.Message();
    qiro::host::SetLogSink(EchoLogLine, nullptr);
    // forms_ stays null on this path. Run returns before it builds a context when there are no
    // modules, so the null never reaches the runner.
    if (modules_.empty()) return;
    forms_ = std::make_unique<SchemaRecordForms>(modules_);
    // A change that stopped unanswered is resolved before this one reads anything.
    const qiro::host::Status resolved = qiro::host::ResolvePendingAtStart(modules_, root_, *forms_);
    // Only reported: the transport stays usable, and later calls run although the pending change
    // is still there.
    if (!resolved.Ok())
        std::cerr << "qiro-webapi settings: a pending change of the settings is not resolved: " << resolved.Message() << "\n";
}

qiro::host::Answer InProcessTransport::ReadView(qiro::host::ViewKind kind, const std::string& name) {
    if (modules_.empty()) return qiro::host::HostAnswer(qiro::host::kHostNoModule, loadError_);
    const std::unique_ptr<qiro::host::UserDirectory> directory = qiro::host::seams::ApplianceUserDirectory();
    return qiro::host::ExplainSettings(modules_, *directory, kind, name, user_);
}

// A "set" is turned into a Change of one element, so that it is recorded and checked against the
// tag like any other change. Other methods run directly and leave no history through this class.
qiro::host::Answer InProcessTransport::Call(const std::string& method, const Json::Value& params) {
    if (modules_.empty()) return qiro::host::HostAnswer(qiro::host::kHostNoModule, loadError_);
    qiro::host::Request request;
    request.api = kSettingsApi;
    request.version = kSettingsVersion;
    request.method = method;
    request.user = user_;
    request.params = params;
    if (!qiro::host::IsSettingsSet(request)) {
        qiro::host::Answer answer = qiro::host::RunRequest(modules_, request);
        // A failed "get" keeps the earlier tag, so the next change is still matched against the
        // last record that was really read.
        if (qiro::host::IsSettingsGet(request) && !answer.hostError && answer.code == 0)
            tag_ = qiro::host::RecordTag(answer.data);
        return answer;
    }
    return Change({params});
}

// The context borrows history_ and forms_ by pointer, so it must not outlive this object. The
// restore fields keep what RestoringEntry last set and apply to every later change, not just the
// next one.
qiro::host::SetContext InProcessTransport::Context() {
    qiro::host::SetContext context;
    context.root = root_;
    context.channel = "command line";
    context.history = &history_;
    context.forms = forms_.get();
    context.restoreOf = restoreOf_;
    context.restoreBefore = restoreBefore_;
    return context;
}

qiro::host::Answer InProcessTransport::Run(const std::string* ifMatch, const qiro::host::SetPlanner& planner) {
    if (modules_.empty()) return qiro::host::HostAnswer(qiro::host::kHostNoModule, loadError_);
    qiro::host::RecordedSet outcome = qiro::host::RunPlannedSets(modules_, user_, Context(), ifMatch, planner);
    // Taken over whatever the answer is, so after a refused or failed run tag_ and after_ hold
    // what that outcome carries, not the values from before.
    tag_ = outcome.tag;
    after_ = outcome.after;
    return outcome.answer;
}

// The planner ignores the record it is given and sends `sets` unchanged; the tag is what ties them
// to the record seen earlier. With several calls in a row, each one is matched against the tag
// left by the one before.
qiro::host::Answer InProcessTransport::Change(const std::vector<Json::Value>& sets) {
    const qiro::host::SetPlanner asPlanned = [&sets](const Json::Value&, std::vector<Json::Value>* planned,
                                                   qiro::host::Answer*) {
        *planned = sets;
        return true;
    };
    // A copy, because Run assigns tag_ while it still holds this pointer. An empty tag, as before
    // the first read, is passed as null.
    const std::string tag = tag_;
    return Run(tag.empty() ? nullptr : &tag, asPlanned);
}

qiro::host::Answer InProcessTransport::ChangeKeys(const KeyedChange& change, const Accounts& accounts) {
    // The change as the server's PATCH takes it, planned by the same rule on the record read
    // under the lock.
    const Json::Value body = PatchBody(change, accounts);
    const qiro::host::SetPlanner onTheRecordNow = [&](const Json::Value& before, std::vector<Json::Value>* sets,
                                                      qiro::host::Answer* refused) {
        return PlanPatch(before, body["expect"], body["set"], accounts, sets, refused);
    };
    // No tag is passed: it stands for the whole record, so it would also refuse when an unrelated
    // key had changed. The "expect" part of the body covers just the keys that matter.
    return Run(nullptr, onTheRecordNow);
}

std::optional<Json::Value> InProcessTransport::RecordAfterSet() {
    if (!after_.isObject()) return std::nullopt;
    return after_;
}

qiro::host::Result<Accounts> InProcessTransport::ReadAccounts() {
    Json::Value state(Json::objectValue);
    // Both pointers lead into the same object. They stay valid because jsoncpp keeps members in a
    // map, where adding "groups" does not move "users".
    const qiro::host::Status dumped = qiro::host::seams::ListAccounts(root_, &state["users"], &state["groups"]);
    if (!dumped.Ok()) return dumped;
    return Accounts::FromState(state);
}

qiro::host::Result<Json::Value> InProcessTransport::ReadHistory(int count) {
    qiro::host::Result<std::unique_ptr<qiro::host::HistoryStore>> history = qiro::host::HistoryStore::Open(root_);
    if (!history.Ok()) return history.GetStatus();
    const qiro::host::Result<std::vector<qiro::host::HistoryEntry>> found = history.Value()->List(0, count);
    if (!found.Ok()) return found.GetStatus();
    Json::Value entries(Json::arrayValue);
    for (const qiro::host::HistoryEntry& entry : found.Value()) entries.append(qiro::host::HistoryEntryJson(entry, false));
    return entries;
}

qiro::host::Result<Json::Value> InProcessTransport::ReadHistoryEntry(long long id) {
    qiro::host::Result<std::unique_ptr<qiro::host::HistoryStore>> history = qiro::host::HistoryStore::Open(root_);
    if (!history.Ok()) return history.GetStatus();
    const qiro::host::Result<std::optional<qiro::host::HistoryEntry>> found = history.Value()->Find(id);
    if (!found.Ok()) return found.GetStatus();
    // An id that is not there gets its own code, so a caller can tell it from a store that could
    // not be opened or read.
    if (!found.Value())
        return qiro::host::Failure("the history has no entry " + std::to_string(id), qiro::host::kHostNoSuchHistoryEntry);
    return qiro::host::HistoryEntryJson(*found.Value(), true);
}

// The history in use comes first, then those set aside. The added words make the later strings
// text to show, not paths to open.
qiro::host::Result<std::vector<std::string>> InProcessTransport::HistoryStores() {
    std::vector<std::string> stores = {qiro::host::HistoryPathUnder(root_)};
    for (const std::string& aside : qiro::host::SetAsideHistories(root_)) stores.push_back(aside + " (set aside)");
    return stores;
}

}  // namespace qiro::host::settings
