// How `settings` reaches the settings API: in process through the host's runner, or over the
// HTTP host after a login. Both answer as the runner does, host codes included.
#pragma once

#include "host/request_runner.h"
#include "host/settings/accounts.h"

#include <json/value.h>

#include <string>

namespace qirosettings {

class SettingsTransport {
public:
    virtual ~SettingsTransport() = default;
    // One request of the settings API ("get" or "set") as the transport's user. A "set" is
    // refused (kHostSettingsChanged) when the record changed since the last "get" or "set" of
    // this transport, so that a change made meanwhile is never overwritten unseen.
    virtual qirohost::Answer Call(const std::string& method, const Json::Value& params) = 0;
    // The appliance's users and groups. False, with `error` set, when they cannot be read.
    virtual bool ReadAccounts(Accounts* accounts, std::string* error) = 0;
    // The newest `count` entries of the settings history, newest first, each as the host hands
    // it out (with its per-key changes). False, with `error` set, when it cannot be read.
    virtual bool ReadHistory(int count, Json::Value* entries, std::string* error) = 0;
    // One entry whole, with both records. False, with `error` set, when there is none.
    virtual bool ReadHistoryEntry(long long id, Json::Value* entry, std::string* error) = 0;
};

constexpr const char* kSettingsApi = "QIRO.Vostrel.Settings";
constexpr int kSettingsVersion = 1;

}  // namespace qirosettings
