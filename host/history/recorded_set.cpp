#include "host/history/recorded_set.h"

#include "common/json_text.h"
#include "host/event_counts.h"
#include "host/seams/appliance_files.h"
#include "host/host_errors.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <set>

namespace qirohost {

namespace {

constexpr const char* kHostLockName = "settings-host";
// Changes through the host queue on its lock: a burst of scripts may wait behind one another,
// but not past the request timeout of serve (30 s by default), which ends the worker.
constexpr int kHostLockWaitMs = 25 * 1000;

// The host's own lock on its lock file: exclusive, bounded, released when it goes.
class HostLock {
public:
    explicit HostLock(const std::string& root) {
        const std::string path = seams::LockFile(root, kHostLockName);
        if (!seams::MakeDirectories(seams::ParentFolder(path))) return;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && !seams::TakeFileLock(fd_, LOCK_EX, kHostLockWaitMs)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HostLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A link-limit list as the pairs it stores: "get" adds the names, a "set" need not send them.
std::set<std::pair<long long, long long>> LimitPairs(const Json::Value& list) {
    std::set<std::pair<long long, long long>> pairs;
    for (const Json::Value& item : list) {
        long long uid = 0, limit = 0;
        if (item.isObject() && common::JsonIntegerIn(item["uid"], 0, 4294967295LL, &uid) &&
            common::JsonIntegerIn(item["limit"], -2147483648LL, 4294967295LL, &limit))
            pairs.emplace(uid, limit);
    }
    return pairs;
}

// Whether the stored value `stored` is what `sent` asked for, in the forms "set" takes: the
// record's "true"/"false" texts for a boolean, numbers by value, limits without their names.
bool StoredAsSent(const std::string& key, const Json::Value& stored, const Json::Value& sent) {
    if (stored == sent) return true;
    if (key == "link_limit") return sent.isArray() && LimitPairs(stored) == LimitPairs(sent);
    if (stored.isString() && sent.isBool()) return stored.asString() == (sent.asBool() ? "true" : "false");
    if (stored.isNumeric() && sent.isNumeric()) return stored.asDouble() == sent.asDouble();
    return false;
}

// After a failed "set": the keys it changed, and the keys it named that are not as it asked.
// A key that was already as asked is in neither list.
void ReportStoredKeys(const Json::Value& params, RecordedSet* outcome) {
    if (!outcome->before.isObject() || !outcome->after.isObject()) return;
    std::set<std::string> stored;
    for (const Json::Value& key : ChangedKeys(outcome->before, outcome->after)) stored.insert(key.asString());
    std::set<std::string> notStored;
    for (const std::string& name : params.getMemberNames()) {
        if (!outcome->after.isMember(name)) continue;  // the enable and disable lists
        if (!StoredAsSent(name, outcome->after[name], params[name])) notStored.insert(name);
    }
    Json::Value& report = outcome->answer.report;
    report["stored"] = Json::Value(Json::arrayValue);
    report["not_stored"] = Json::Value(Json::arrayValue);
    for (const std::string& key : stored) report["stored"].append(key);
    for (const std::string& key : notStored) report["not_stored"].append(key);
}

void Record(const Request& set, const SetContext& context, KeptHistory& history, RecordedSet* outcome) {
    HistoryEntry entry;
    entry.user = set.user;
    entry.address = context.address;
    entry.channel = context.channel;
    entry.params = set.params;
    entry.code = outcome->answer.code;
    entry.before = outcome->before;
    entry.after = outcome->after;
    entry.changed = ChangedKeys(outcome->before, outcome->after);
    const Result<int64_t> id = history.Append(std::move(entry), context.historyLimit);
    if (id.Ok()) {
        outcome->historyId = id.Value();
        return;
    }
    // The "set" has run and its answer must reach the client: the gap is said where an
    // operator looks.
    CountHostEvent(HostEvent::kHistoryWriteFailed);
    std::fprintf(stderr, "qiro-webapi: a \"set\" by %s was not recorded in the history: %s\n",
                 set.user.c_str(), id.Message().c_str());
}

}  // namespace

bool IsSettingsSet(const Request& request) {
    return request.api == kSettingsApiName && request.version == kSettingsApiVersion &&
           request.method == "set";
}

bool IsSettingsGet(const Request& request) {
    return request.api == kSettingsApiName && request.version == kSettingsApiVersion &&
           request.method == "get";
}

Json::Value ReadRecord(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                       const std::string& user) {
    Request get;
    get.api = kSettingsApiName;
    get.version = kSettingsApiVersion;
    get.method = "get";
    get.user = user;
    Answer answer = RunHostRequest(modules, get);
    if (answer.hostError || answer.code != 0 || !answer.data.isObject()) return Json::Value();
    return std::move(answer.data);
}

std::string RecordTag(const Json::Value& record) { return TagOfRecordText(RecordText(record)); }

std::string RecordText(const Json::Value& record) {
    return common::JsonText(record, common::JsonLayout::kLine, common::JsonBytes::kAsStored);
}

std::string TagOfRecordText(const std::string& text) {
    static const bool sodiumReady = sodium_init() >= 0;
    (void)sodiumReady;
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

Json::Value ChangedKeys(const Json::Value& before, const Json::Value& after) {
    std::set<std::string> keys;
    const Json::Value empty(Json::objectValue);
    const Json::Value& from = before.isObject() ? before : empty;
    const Json::Value& to = after.isObject() ? after : empty;
    for (const std::string& key : from.getMemberNames())
        if (!to.isMember(key) || to[key] != from[key]) keys.insert(key);
    for (const std::string& key : to.getMemberNames())
        if (!from.isMember(key)) keys.insert(key);
    Json::Value list(Json::arrayValue);
    for (const std::string& key : keys) list.append(key);
    return list;
}

RecordedSet RunPlannedSets(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                           const std::string& user, const SetContext& context,
                           const std::string* ifMatch, const SetPlanner& planner) {
    RecordedSet outcome;
    if (context.root.empty()) {  // the lock and the history live under the root, never beside it
        outcome.answer = HostAnswer(kHostHistoryUnusable, "no appliance root");
        return outcome;
    }
    // One change through the host at a time, from the read before to the entry after: the
    // check against the client's tag and the history then see every change in order.
    HostLock lock(context.root);
    if (!lock.Held()) {
        outcome.answer = HostAnswer(kHostHistoryUnusable, "the settings lock was not obtained in time");
        return outcome;
    }
    outcome.before = ReadRecord(modules, user);
    outcome.after = outcome.before;
    if (!outcome.after.isNull()) outcome.tag = RecordTag(outcome.after);
    if (ifMatch && *ifMatch != "*" && (outcome.before.isNull() || outcome.tag != *ifMatch)) {
        outcome.answer = HostAnswer(kHostSettingsChanged, "the settings changed since they were read");
        return outcome;
    }
    std::vector<Json::Value> sets;
    if (!planner(outcome.before, &sets, &outcome.answer)) return outcome;
    const Json::Value first = outcome.before;
    // Without a server's kept history, one connection serves all the entries of this change.
    KeptHistory forThisChange(context.root);
    KeptHistory& history = context.history ? *context.history : forThisChange;
    for (const Json::Value& params : sets) {
        Request set;
        set.api = kSettingsApiName;
        set.version = kSettingsApiVersion;
        set.method = "set";
        set.user = user;
        set.params = params;
        outcome.before = outcome.after;
        outcome.answer = RunRequest(modules, set);
        outcome.after = ReadRecord(modules, user);
        outcome.tag = outcome.after.isNull() ? std::string() : RecordTag(outcome.after);
        const bool failed = outcome.answer.hostError || outcome.answer.code != 0;
        // Refused before the module ran: nothing of it was stored, there is nothing to report.
        const bool ran = !outcome.answer.hostError || outcome.answer.code == kHostModuleException ||
                         outcome.answer.code == kHostNoAnswer;
        if (failed && ran) ReportStoredKeys(params, &outcome);
        Record(set, context, history, &outcome);
        if (failed) break;
    }
    outcome.before = first;
    return outcome;
}

RecordedSet RunRecordedSet(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                           const Request& set, const SetContext& context, const std::string* ifMatch) {
    const SetPlanner asSent = [&set](const Json::Value&, std::vector<Json::Value>* sets, Answer*) {
        sets->push_back(set.params);
        return true;
    };
    return RunPlannedSets(modules, set.user, context, ifMatch, asSent);
}

}  // namespace qirohost
