#include "host/history/recorded_set.h"

#include "common/durable_file.h"
#include "common/file_lock.h"
#include "common/json_text.h"
#include "host/event_counts.h"
#include "host/history/change_event.h"
#include "host/seams/accounts.h"
#include "host/seams/appliance_files.h"
#include "host/host_errors.h"
#include "host/log_line.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <set>

namespace qiro::host {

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
        if (!qiro::common::MakeDirectories(qiro::common::ParentFolder(path))) return;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && !qiro::common::TakeFileLock(fd_, LOCK_EX, kHostLockWaitMs)) {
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
        if (item.isObject() && qiro::common::JsonIntegerIn(item["uid"], 0, 4294967295LL, &uid) &&
            qiro::common::JsonIntegerIn(item["limit"], -2147483648LL, 4294967295LL, &limit))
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

// The keys compared as they stand, for a caller without the record's schema.
class PlainRecordForms : public RecordForms {
public:
    Json::Value Compared(const Json::Value& record) const override { return record; }
    Json::Value AfterSets(const Json::Value& compared, const std::vector<Json::Value>& sets) const override {
        Json::Value after = compared;
        for (const Json::Value& params : sets)
            for (const std::string& name : params.getMemberNames())
                if (after.isMember(name)) after[name] = params[name];
        return after;
    }
    bool TakesParameter(const std::string& name, const Json::Value& record) const override {
        return record.isMember(name);
    }
    std::vector<Json::Value> SetsBetween(const Json::Value& from, const Json::Value& to) const override {
        Json::Value params(Json::objectValue);
        for (const std::string& name : to.getMemberNames())
            if (from[name] != to[name]) params[name] = to[name];
        return {params};
    }
};

const RecordForms& FormsOf(const SetContext& context) {
    static const PlainRecordForms plain;
    return context.forms ? *context.forms : plain;
}

Answer RunSet(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& user,
              const Json::Value& params) {
    Request set;
    set.api = kSettingsApiName;
    set.version = kSettingsApiVersion;
    set.method = "set";
    set.user = user;
    set.params = params;
    return RunRequest(modules, set);
}

std::string KeyList(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text.empty() ? "none" : text;
}

// `compared` with the keys of `keys` as `source` holds them.
Json::Value WithKeysOf(const Json::Value& compared, const Json::Value& source, const std::vector<std::string>& keys) {
    Json::Value out = compared;
    for (const std::string& key : keys) {
        if (source.isMember(key)) out[key] = source[key];
        else out.removeMember(key);
    }
    return out;
}

// Runs the "set"s as `user`, then as `fallbackUser` when the first refuses the first "set".
bool RunSetsAs(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::vector<Json::Value>& sets,
               const std::string& user, const std::string& fallbackUser, std::string* failure) {
    for (size_t index = 0; index < sets.size(); ++index) {
        Answer answer = RunSet(modules, user, sets[index]);
        if (index == 0 && (answer.hostError || answer.code != 0) && !fallbackUser.empty() && fallbackUser != user)
            answer = RunSet(modules, fallbackUser, sets[index]);
        if (answer.hostError || answer.code != 0) {
            *failure = "the \"set\" that puts the change back failed with code " + std::to_string(answer.code);
            return false;
        }
    }
    return true;
}

// One pending entry resolved by the rule of ResolvePendingChanges.
Status ResolveOne(const std::vector<std::unique_ptr<LoadedModule>>& modules, const RecordForms& forms,
                  KeptHistory& history, HistoryEntry entry, const std::string& fallbackUser) {
    Json::Value found = ReadRecord(modules, entry.user);
    if (found.isNull() && !fallbackUser.empty()) found = ReadRecord(modules, fallbackUser);
    if (!found.isObject())
        return Failure("the pending change " + std::to_string(entry.id) + " cannot be resolved: the settings cannot be read",
                       kHostHistoryUnwritable);
    const Json::Value before = forms.Compared(entry.before);
    const Json::Value now = forms.Compared(found);
    std::vector<std::string> touched, applied, notApplied;
    for (const Json::Value& key : ChangedKeys(before, entry.intended)) {
        touched.push_back(key.asString());
        (now[key.asString()] == entry.intended[key.asString()] ? applied : notApplied).push_back(key.asString());
    }
    if (touched.empty()) return history.Remove(entry.id);  // it changed nothing
    if (notApplied.empty()) {
        entry.state = kEntryFoundApplied;
        entry.code = 0;
        entry.note = "found pending after a stop, with every key it changes as intended (" + KeyList(applied) +
                     "): completed as applied";
    } else {
        const Json::Value back = WithKeysOf(now, before, touched);
        std::string failure;
        if (back != now && !RunSetsAs(modules, forms.SetsBetween(now, back), entry.user, fallbackUser, &failure))
            return Failure("the pending change " + std::to_string(entry.id) + " cannot be put back: " + failure,
                           kHostHistoryUnwritable);
        if (back != now) found = ReadRecord(modules, entry.user);
        if (found.isNull() && !fallbackUser.empty()) found = ReadRecord(modules, fallbackUser);
        entry.state = kEntryRolledBack;
        entry.code = kHostChangeRolledBack;
        entry.note = "found pending after a stop with " + KeyList(applied) + " as intended and " +
                     KeyList(notApplied) + " not: " +
                     (back != now ? "put " + KeyList(touched) + " back as before" : "nothing to put back");
    }
    entry.after = found;
    entry.changed = ChangedKeys(entry.before, found);
    const Status completed = history.Complete(entry);
    if (completed.Ok()) SendChangeEvent(entry);
    return completed;
}

constexpr size_t kKeptNameBytes = 64;
constexpr int kKeptUnknownNames = 16;
constexpr size_t kKeptParamsBytes = 64 * 1024;

// One "set"'s parameters as an entry keeps them: the values of those "set" takes; of any other,
// its name alone (cut to kKeptNameBytes, at most kKeptUnknownNames of them) under
// "unknown_parameters". Nobody's request can make an entry large.
Json::Value KeptParams(const Json::Value& params, const RecordForms& forms, const Json::Value& record) {
    Json::Value kept(Json::objectValue);
    Json::Value unknown(Json::arrayValue);
    for (const std::string& name : params.getMemberNames()) {
        if (forms.TakesParameter(name, record)) kept[name] = params[name];
        else if (static_cast<int>(unknown.size()) < kKeptUnknownNames) unknown.append(name.substr(0, kKeptNameBytes));
    }
    if (!unknown.empty()) kept["unknown_parameters"] = unknown;
    if (RecordText(kept).size() > kKeptParamsBytes) {
        Json::Value cut(Json::objectValue);
        cut["parameters_too_large"] = Json::UInt64(RecordText(kept).size());
        return cut;
    }
    return kept;
}

// The parameters as the entry keeps them: the one "set"'s, or the list of them.
Json::Value ParamsOfSets(const std::vector<Json::Value>& sets, const RecordForms& forms, const Json::Value& record) {
    if (sets.size() == 1) return KeptParams(sets.front(), forms, record);
    Json::Value all(Json::arrayValue);
    for (const Json::Value& params : sets) all.append(KeptParams(params, forms, record));
    return all;
}

// A refused change by a user who may not make it: one short line with this process's count,
// not an entry, so that nobody but an administrator can crowd the history.
void LogRefusedChange(const std::string& user, const SetContext& context, const std::string& why) {
    static std::atomic<int> refused{0};
    const int count = ++refused;
    WriteLogLine("qiro-webapi: refused a change of the settings by " + user + " from " + context.address + " (" +
                 context.channel + "): " + why + "; " + std::to_string(count) + " refused in this process");
}

// The refusal of a change whose entry cannot be written: what is wrong and where. A spoiled
// file is set aside here, under the settings lock, so that the next change makes a new one.
Answer Unwritable(const std::string& root, const Status& failure) {
    CountHostEvent(HostEvent::kHistoryWriteFailed);
    std::string message = "the settings history " + HistoryPathUnder(root) + " cannot record the change: " +
                          failure.Message();
    std::string why;
    if (HistoryHeaderSpoiled(root, &why) || HistorySpoiled(root, &why)) {
        const Result<std::string> aside = SetAsideHistory(root, why);
        message += aside.Ok() ? "; the spoiled file is set aside as " + aside.Value() + " and the next change makes a new one"
                              : "; " + aside.Message();
    }
    // Of this change: a pending one put back first may have stored its own "set"s.
    message += "; this change was not made";
    return HostAnswer(kHostHistoryUnwritable, message);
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

Answer ReadRecordAnswer(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& user) {
    Request get;
    get.api = kSettingsApiName;
    get.version = kSettingsApiVersion;
    get.method = "get";
    get.user = user;
    return RunHostRequest(modules, get);
}

Json::Value ReadRecord(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                       const std::string& user) {
    Answer answer = ReadRecordAnswer(modules, user);
    if (answer.hostError || answer.code != 0 || !answer.data.isObject()) return Json::Value();
    return std::move(answer.data);
}

std::string RecordTag(const Json::Value& record) { return TagOfRecordText(RecordText(record)); }

std::string RecordText(const Json::Value& record) {
    return qiro::common::JsonText(record, qiro::common::JsonLayout::kLine, qiro::common::JsonBytes::kAsStored);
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

Status ResolvePendingChanges(const std::vector<std::unique_ptr<LoadedModule>>& modules, const RecordForms& forms,
                             KeptHistory& history, const std::string& fallbackUser) {
    // Bounded: each round completes or removes one entry, or fails.
    for (int round = 0; round < 64; ++round) {
        Result<std::optional<HistoryEntry>> pending = history.OldestPending();
        if (!pending.Ok()) return pending.GetStatus();
        if (!pending.Value()) return Success();
        const Status resolved = ResolveOne(modules, forms, history, *pending.Value(), fallbackUser);
        if (!resolved.Ok()) return resolved;
    }
    return Failure("more pending changes than one start resolves", kHostHistoryUnwritable);
}

Status ResolvePendingAtStart(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& root,
                             const RecordForms& forms) {
    if (root.empty()) return Success();
    HostLock lock(root);
    if (!lock.Held()) return Failure("the settings lock was not obtained in time", kHostHistoryUnusable);
    KeptHistory history(root);
    return ResolvePendingChanges(modules, forms, history, "");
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
    // Without a server's kept history, one connection serves the whole change.
    KeptHistory forThisChange(context.root);
    KeptHistory& history = context.history ? *context.history : forThisChange;
    const RecordForms& forms = FormsOf(context);
    std::string spoiled;
    if (HistoryHeaderSpoiled(context.root, &spoiled)) {
        outcome.answer = Unwritable(context.root, Failure(spoiled, kHostHistoryUnwritable));
        return outcome;
    }
    const Status resolved = ResolvePendingChanges(modules, forms, history, user);
    if (!resolved.Ok()) {
        outcome.answer = Unwritable(context.root, resolved);
        return outcome;
    }
    Answer read = ReadRecordAnswer(modules, user);
    if (read.hostError || read.code != 0 || !read.data.isObject()) {
        // A user who may not read the settings may not change them: refused as the module
        // refuses the read, before an entry is written, so that nobody but an administrator
        // can crowd the history. A short line (with this process's count) says so.
        LogRefusedChange(user, context, "the settings cannot be read as that user (code " + std::to_string(read.code) + ")");
        if (!read.hostError && read.code == 0) read = HostAnswer(kHostHistoryUnusable, "the settings cannot be read");
        read.data = Json::Value();
        outcome.answer = read;
        return outcome;
    }
    outcome.before = std::move(read.data);
    outcome.after = outcome.before;
    if (!outcome.after.isNull()) outcome.tag = RecordTag(outcome.after);
    if (ifMatch && (outcome.before.isNull() || (*ifMatch != "*" && outcome.tag != *ifMatch))) {
        outcome.answer = HostAnswer(kHostSettingsChanged, "the settings changed since they were read");
        return outcome;
    }
    std::vector<Json::Value> sets;
    if (!planner(outcome.before, &sets, &outcome.answer)) return outcome;

    HistoryEntry entry;
    entry.user = user;
    entry.address = context.address;
    entry.channel = context.channel;
    entry.params = ParamsOfSets(sets, forms, outcome.before);
    entry.restoreOf = context.restoreOf;
    entry.restoredBefore = context.restoreBefore;
    entry.before = outcome.before;
    entry.intended = forms.AfterSets(forms.Compared(outcome.before), sets);
    // A change by a user who is not an administrator still writes its intent first (the
    // module decides what it may do), but makes no room: its refusal then leaves no entry.
    const bool administrator = seams::IsAdministrator(user);
    const Result<int64_t> begun = history.Begin(entry, administrator ? context.historyLimit : INT_MAX);
    if (!begun.Ok()) {
        outcome.answer = Unwritable(context.root, begun.GetStatus());
        return outcome;
    }
    entry.id = begun.Value();
    for (const Json::Value& params : sets) {
        outcome.answer = RunSet(modules, user, params);
        const bool failed = outcome.answer.hostError || outcome.answer.code != 0;
        if (!failed) continue;
        // Refused before the module ran: nothing of it was stored, there is nothing to report.
        const bool ran = !outcome.answer.hostError || outcome.answer.code == kHostModuleException ||
                         outcome.answer.code == kHostNoAnswer;
        outcome.after = ReadRecord(modules, user);
        if (ran) ReportStoredKeys(params, &outcome);
        break;
    }
    const bool failed = outcome.answer.hostError || outcome.answer.code != 0;
    if (!failed) outcome.after = ReadRecord(modules, user);
    outcome.tag = outcome.after.isNull() ? std::string() : RecordTag(outcome.after);
    entry.code = outcome.answer.code;
    entry.after = outcome.after;
    entry.changed = ChangedKeys(outcome.before, outcome.after);
    entry.state = kEntryCompleted;
    if (failed && !administrator && entry.changed.empty()) {
        // Refused and nothing stored: a short line with this process's count, not an entry,
        // so that nobody but an administrator can crowd the history.
        history.Remove(entry.id);
        LogRefusedChange(user, context, "code " + std::to_string(outcome.answer.code));
        return outcome;
    }
    if (!failed && entry.changed.empty()) {
        // Nothing changed: no entry. Should the removal fail, the next change removes it.
        history.Remove(entry.id);
        outcome.answer.report["nothing_changed"] = true;
        return outcome;
    }
    const Status completed = history.Complete(entry);
    if (completed.Ok()) {
        SendChangeEvent(entry);
        outcome.historyId = entry.id;
        return outcome;
    }
    // Not acknowledged without its entry: it stays pending, and the next change or start
    // resolves it by the same rule as a change that stopped.
    outcome.answer = HostAnswer(kHostHistoryUnwritable,
                                "the settings history " + HistoryPathUnder(context.root) + " cannot complete entry " +
                                    std::to_string(entry.id) + ": " + completed.Message() +
                                    "; the change stays pending and the next change or start resolves it");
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

}  // namespace qiro::host
