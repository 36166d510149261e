// A "set" of the settings API as the HTTP host and the `settings` command run it: under one
// host-level lock, with the record read just before and just after by the host itself (not
// journaled, not faulted), an optional check that the record is still the one the client
// read, an entry in the history, and after a failure the keys that were stored and those that
// were not. `call` does none of this: it stays the bare runner.
#pragma once

#include "host/history/history_store.h"
#include "host/history/kept_history.h"
#include "host/history/record_forms.h"
#include "host/request_runner.h"

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

namespace qiro::host {

constexpr const char* kSettingsApiName = "QIRO.Vostrel.Settings";
constexpr int kSettingsApiVersion = 1;

struct SetContext {
    std::string root;
    std::string address = "local";  // the client's address, or "local"
    std::string channel;            // "page", "api" or "command line"
    int historyLimit = kDefaultHistoryLimit;
    KeptHistory* history = nullptr;  // the history kept open by its caller; null: opened for this change
    // The record's forms for the intent and its recovery; null: the keys compared as they stand.
    const RecordForms* forms = nullptr;
    int64_t restoreOf = 0;  // a restore: the entry it brings back
    bool restoreBefore = false;  // that restore brings back the entry's record before, not after
};

struct RecordedSet {
    // The module's answer to the "set", or the host's refusal. After a failed "set" its report
    // says which keys the "set" changed ("stored") and which it named but are not as it asked
    // ("not_stored"); a key that was already as asked is in neither.
    Answer answer;
    Json::Value before;  // the records the host read (null when it could not read one)
    Json::Value after;
    std::string tag;     // RecordTag(after), empty when it could not be read
    int64_t historyId = 0;
};

// Whether `request` is a "set" of the settings API, which the host records; a "get" of it.
bool IsSettingsSet(const Request& request);
bool IsSettingsGet(const Request& request);

// Runs `set` as above. With `ifMatch`, a record whose tag is not `*ifMatch` refuses the "set"
// before it runs, with the host's code kHostSettingsChanged; "*" matches any current record
// (and none when the record cannot be read).
//
// Intent first: before the first "set" runs, a pending entry holds the record before and the
// record intended; after the last, the entry is completed (answer, record after, changed keys)
// before the answer goes. An entry that cannot be written refuses the change before anything
// is stored (kHostHistoryUnwritable). A change that changed nothing leaves no entry. A pending
// entry left by a change that stopped unanswered is resolved first (ResolvePendingChanges).
RecordedSet RunRecordedSet(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                           const Request& set, const SetContext& context, const std::string* ifMatch);

// The parameters of the "set"s that make a change of `before`, in sending order. False, with
// `refusal` set, when the change cannot be made; nothing is sent then.
using SetPlanner = std::function<bool(const Json::Value& before, std::vector<Json::Value>* sets,
                                      Answer* refusal)>;

// As RunRecordedSet, for the "set"s that `planner` makes of the record read under the lock
// (one history entry each; the first that fails ends the change). `user` sends them.
RecordedSet RunPlannedSets(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                           const std::string& user, const SetContext& context,
                           const std::string* ifMatch, const SetPlanner& planner);

// Resolves every pending entry of `history`, oldest first: the record holds every key the
// change touched as intended: completed as found applied; otherwise the touched keys are put
// back as they were before (a "set" of them, when any differs) and the entry completed as
// rolled back. Each says in its note what was found. A failure leaves the entry pending.
// The caller holds the host's settings lock.
Status ResolvePendingChanges(const std::vector<std::unique_ptr<LoadedModule>>& modules, const RecordForms& forms,
                             KeptHistory& history, const std::string& fallbackUser);

// The same under the host's settings lock, for `serve` and `settings` as they start.
Status ResolvePendingAtStart(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& root,
                             const RecordForms& forms);

// The record as the host reads it for itself; null when "get" does not answer one.
Json::Value ReadRecord(const std::vector<std::unique_ptr<LoadedModule>>& modules,
                       const std::string& user);

// A validator of the record: the hex of a hash of its canonical JSON text (keys sorted).
std::string RecordTag(const Json::Value& record);
// The record's canonical JSON text, and the validator of a record from that text: a caller
// that writes the text anyway makes the tag without writing it twice.
std::string RecordText(const Json::Value& record);
std::string TagOfRecordText(const std::string& text);

// The keys of either record whose values differ, sorted.
Json::Value ChangedKeys(const Json::Value& before, const Json::Value& after);


}  // namespace qiro::host
