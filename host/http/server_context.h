// What the endpoints of one worker share: its appliance, modules, session store and history.
#pragma once

#include "host/history/kept_history.h"
#include "host/history/record_forms.h"
#include "host/http/known_clients.h"
#include "host/http/login_throttle.h"
#include "host/http/session_store.h"
#include "host/module_loader.h"

#include <memory>
#include <string>
#include <vector>

namespace qiro::host {

struct ServerContext {
    std::string root;  // the appliance's root folder
    std::string pageFolder;  // empty: the page folder beside the binary
    bool tls = false;  // the cookie then carries Secure
    const std::vector<std::unique_ptr<LoadedModule>>* modules = nullptr;
    SessionStore* sessions = nullptr;
    LoginThrottle* throttle = nullptr;
    const KnownClients* knownClients = nullptr;  // signs and checks the known-client cookies
    int historyLimit = 1000;  // entries the settings history keeps
    KeptHistory* history = nullptr;  // the settings history under `root`, kept open
    const RecordForms* forms = nullptr;  // the record's forms for a change's intent
};

}  // namespace qiro::host
