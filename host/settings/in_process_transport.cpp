#include "host/settings/in_process_transport.h"

#include "appliance/standin.h"
#include "host/history/recorded_set.h"
#include "host/host_errors.h"
#include "host/system_log.h"

#include <cstdlib>
#include <iostream>

namespace qirosettings {

namespace {

void EchoLogLine(int, const std::string& line, void*) { std::cerr << line << "\n"; }

}  // namespace

InProcessTransport::InProcessTransport(std::string root, std::string user, const std::string& modulesFolder)
    : root_(std::move(root)), user_(std::move(user)) {
    setenv("QIRO_ROOT", root_.c_str(), 1);
    modules_ = qirohost::OpenModules(modulesFolder, &loadError_);
    qirohost::SetLogSink(EchoLogLine, nullptr);
}

qirohost::Answer InProcessTransport::Call(const std::string& method, const Json::Value& params) {
    if (modules_.empty()) {
        qirohost::Answer refused;
        refused.code = qirohost::kHostNoModule;
        refused.hostError = true;
        refused.message = loadError_;
        return refused;
    }
    qirohost::Request request;
    request.api = kSettingsApi;
    request.version = kSettingsVersion;
    request.method = method;
    request.user = user_;
    request.params = params;
    if (!qirohost::IsSettingsSet(request)) return qirohost::RunRequest(modules_, request);
    qirohost::SetContext context;
    context.root = root_;
    context.channel = "command line";
    return qirohost::RunRecordedSet(modules_, request, context, nullptr).answer;
}

bool InProcessTransport::ReadAccounts(Accounts* accounts, std::string* error) {
    Json::Value state;
    standin::Outcome outcome = standin::DumpAppliance(root_, &state);
    if (!outcome.ok) {
        *error = outcome.message;
        return false;
    }
    *accounts = Accounts::FromState(state);
    return true;
}

}  // namespace qirosettings
