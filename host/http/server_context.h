// What the endpoints of one worker share: its appliance, modules and session store.
#pragma once

#include "host/http/login_throttle.h"
#include "host/http/session_store.h"
#include "host/module_loader.h"

#include <memory>
#include <string>
#include <vector>

namespace qirohost {

struct ServerContext {
    std::string root;  // the appliance's root folder
    bool tls = false;  // the cookie then carries Secure
    const std::vector<std::unique_ptr<LoadedModule>>* modules = nullptr;
    SessionStore* sessions = nullptr;
    LoginThrottle* throttle = nullptr;
    int historyLimit = 1000;  // entries the settings history keeps
};

}  // namespace qirohost
