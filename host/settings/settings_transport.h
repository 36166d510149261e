// How `settings` reaches the settings API: in process through the host's runner, or over the
// HTTP host after a login. Both answer as the runner does, host codes included.
#pragma once

#include "host/request_runner.h"
#include "host/result.h"
#include "host/settings/accounts.h"
#include "host/settings_view/settings_explain.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace qiro::host::settings {

struct KeyedChange;

class SettingsTransport {
public:
    virtual ~SettingsTransport() = default;
    // One request of the settings API ("get" or "set") as the transport's user. A "set" is
    // refused (kHostSettingsChanged) when the record changed since the last "get" or "set" of
    // this transport, so that a change made meanwhile is never overwritten unseen.
    virtual qiro::host::Answer Call(const std::string& method, const Json::Value& params) = 0;
    // The "set"s of one change, in order, stopping at the first that fails: its answer, or the
    // last one's. Refused as Call refuses a "set" when the record changed since it was read.
    // In process the change is one entry of the history, whole or absent after a stop; over
    // HTTP each "set" is a request of its own.
    virtual qiro::host::Answer Change(const std::vector<Json::Value>& sets) {
        qiro::host::Answer answer;
        for (const Json::Value& params : sets) {
            answer = Call("set", params);
            if (answer.hostError || answer.code != 0) break;
        }
        return answer;
    }
    // The change of the keys that `change` changes, laid over the settings as they are when it
    // runs, the values it read of its expected keys as its precondition: refused
    // (kHostSettingsChanged, "errors" naming each such key with its value now) when one of
    // them holds another value, nothing stored then. In process one entry of the history;
    // over HTTP one PATCH /api/settings. `accounts` names the users of its limits.
    virtual qiro::host::Answer ChangeKeys(const KeyedChange& change, const Accounts& accounts) = 0;
    // The change that Change makes next restores history entry `id`: the record after it, or
    // with `before` the record before it (in process: its entry says so; over HTTP the
    // server's restore does).
    virtual void RestoringEntry(long long id, bool before) {
        (void)id;
        (void)before;
    }
    // The appliance's users and groups.
    virtual qiro::host::Result<Accounts> ReadAccounts() = 0;
    // The record as the host read it right after the last "set"; none when the transport has
    // none (the caller then reads it with "get").
    virtual std::optional<Json::Value> RecordAfterSet() { return std::nullopt; }
    // The newest `count` entries of the settings history, newest first, each as the host hands
    // it out (with its per-key changes).
    virtual qiro::host::Result<Json::Value> ReadHistory(int count) = 0;
    // One entry whole, with both records; a failure when there is none.
    virtual qiro::host::Result<Json::Value> ReadHistoryEntry(long long id) = 0;
    // What the settings say for one user or group, as ExplainSettings answers it.
    virtual qiro::host::Answer ReadView(qiro::host::ViewKind kind, const std::string& name) = 0;
    // The history's file and the spoiled ones set aside beside it, oldest first; a failure
    // when the files are not at hand (over HTTP they are the server's: its log names them).
    virtual qiro::host::Result<std::vector<std::string>> HistoryStores() {
        return qiro::host::Failure("the history's files are on the server: its log names each one set aside");
    }
};

constexpr const char* kSettingsApi = "QIRO.Vostrel.Settings";
constexpr int kSettingsVersion = 1;

}  // namespace qiro::host::settings
