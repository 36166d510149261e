// qiro-webapi: lays out a stand-in appliance, prints its state, and serves one web-API request
// on it through the modules of a modules folder.
#include "appliance/standin.h"
#include "host/answer_output.h"
#include "host/appliance_status.h"
#include "host/history/local_action.h"
#include "host/host_errors.h"
#include "host/install_layout.h"
#include "host/log_line.h"
#include "host/passwd_command.h"
#include "host/throttle_command.h"
#include "host/request_runner.h"
#include "host/serve_command.h"
#include "host/serve_config.h"
#include "host/settings/settings_command.h"
#include "host/system_log.h"

#include <CLI/CLI.hpp>


#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

using qiro::host::kExitHostFailure;
using qiro::host::kExitSuccess;
using qiro::host::WriteJson;

// A value that parses as JSON, whole and without a key twice, is that value (true, 25, "x",
// [..]); anything else is a string.
Json::Value ParamValue(const std::string& text) {
    Json::Value value;
    if (qiro::common::ParseJsonText(text, &value)) return value;
    return Json::Value(text);
}

// A request the host could not run still answers one document, with the host's own code.
int CallRefused(int hostCode, const std::string& message) {
    qiro::host::Answer answer;
    answer.code = hostCode;
    answer.hostError = true;
    std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
    std::cerr << "qiro-webapi: " << message << " (host code " << hostCode << ")\n";
    return qiro::host::ExitStatusOf(answer);
}

// For init and dump, which owe no answer document: standard output stays empty on failure.
int HostFailure(const std::string& message) {
    std::cerr << "qiro-webapi: " << message << "\n";
    return kExitHostFailure;
}

// One write per line: a worker's lines must not interleave with the other processes' lines.
void EchoLogLine(int, const std::string& line, void*) { qiro::host::WriteLogLine(line); }

struct CallOptions {
    std::string root;
    std::string user;
    std::string api;
    int version = 0;
    std::string method;
    std::vector<std::string> params;
    std::string modules;
    std::string faults;
    std::string journal;
};

int RunCall(const CallOptions& options) {
    qiro::host::Request request;
    request.api = options.api;
    request.version = options.version;
    request.method = options.method;
    request.user = options.user;
    for (const std::string& param : options.params) {
        size_t equals = param.find('=');
        if (equals == std::string::npos || equals == 0)
            return CallRefused(qiro::host::kHostUsage, "--param takes NAME=VALUE, not \"" + param + "\"");
        request.params[param.substr(0, equals)] = ParamValue(param.substr(equals + 1));
    }
    std::string root, why;
    if (!qiro::standin::ResolveRoot(options.root, false, &root, &why))
        return CallRefused(qiro::host::kHostApplianceUnusable, why);
    setenv("QIRO_ROOT", root.c_str(), 1);
    if (!options.faults.empty()) setenv("QIRO_FAULTS", options.faults.c_str(), 1);
    if (!options.journal.empty()) setenv("QIRO_JOURNAL", options.journal.c_str(), 1);

    qiro::host::Result<std::vector<std::unique_ptr<qiro::host::LoadedModule>>> opened =
        qiro::host::OpenModules(options.modules.empty() ? qiro::host::DefaultModulesFolder() : options.modules);
    if (!opened.Ok()) return CallRefused(opened.GetStatus().Code(), opened.Message());
    const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& modules = opened.Value();

    qiro::host::SetLogSink(EchoLogLine, nullptr);
    qiro::host::Answer answer = qiro::host::RunRequest(modules, request);
    std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
    if (answer.hostError)
        std::cerr << "qiro-webapi: " << answer.message << " (host code " << answer.code << ")\n";
    return qiro::host::ExitStatusOf(answer);
}

// A reset puts every setting back to the state's: the history says who did it and when (the
// records are the module's, and init does not load it).
qiro::host::Status RecordReset(const std::string& root) {
    Json::Value params(Json::objectValue);
    params["init"] = "--reset";
    return qiro::host::RecordLocalAction(root, params);
}

int RunInit(const std::string& root, const std::string& stateFile, bool reset) {
    Json::Value state = qiro::standin::DemoState();
    if (!stateFile.empty()) {
        const qiro::host::Status read = qiro::host::StatusOf(qiro::standin::ReadStateFile(stateFile, &state));
        if (!read.Ok()) return HostFailure(read.Message());
    }
    const bool held = qiro::standin::HoldsAppliance(root);
    if (held && !reset)
        return HostFailure(root + " holds an appliance already; init lays out a new one in a folder that is empty "
                           "or does not exist. Give another --root, or add --reset to lay this one out anew "
                           "(every setting back to the state's, recorded in its history)");
    const qiro::host::Status made = qiro::host::StatusOf(qiro::standin::InitAppliance(root, state));
    if (!made.Ok()) return HostFailure(made.Message());
    if (held) {
        const qiro::host::Status recorded = RecordReset(root);
        if (!recorded.Ok()) return HostFailure("laid out anew, but the history did not take the reset: " + recorded.Message());
    }
    return kExitSuccess;
}

int RunDump(const std::string& root) {
    Json::Value state;
    const qiro::host::Status dumped = qiro::host::StatusOf(qiro::standin::DumpAppliance(root, &state));
    if (!dumped.Ok()) return HostFailure(dumped.Message());
    std::cout << WriteJson(state) << "\n";
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"qiro-webapi: the stand-in appliance's web-API host"};
    app.require_subcommand(1);

    std::string initRoot, stateFile;
    CLI::App* init = app.add_subcommand("init", "lay out an appliance (the demo one without --state)");
    init->add_option("--root", initRoot, "the appliance's root folder")->required();
    init->add_option("--state", stateFile, "a state file (JSON)")->check(CLI::ExistingFile);
    bool initReset = false;
    init->add_flag("--reset", initReset, "lay out anew a root that holds an appliance (recorded in its history)");

    std::string dumpRoot;
    CLI::App* dump = app.add_subcommand("dump", "print the appliance's state");
    dump->add_option("--root", dumpRoot, "the appliance's root folder")->required()->check(CLI::ExistingDirectory);

    CallOptions call;
    CLI::App* callCommand = app.add_subcommand("call", "serve one web-API request");
    callCommand->add_option("--root", call.root, "the appliance's root folder")->required()->check(CLI::ExistingDirectory);
    callCommand->add_option("--user", call.user, "the logged-in user")->required();
    callCommand->add_option("--api", call.api, "API name")->required();
    callCommand->add_option("--version", call.version, "API version")->required();
    callCommand->add_option("--method", call.method, "method name")->required();
    callCommand->add_option("--param", call.params, "NAME=VALUE; a VALUE that parses as JSON is that JSON value");
    callCommand->add_option("--modules", call.modules, "modules folder (default: the installed one beside the binary)");
    callCommand->add_option("--faults", call.faults, "fault plan file (sets QIRO_FAULTS)");
    callCommand->add_option("--journal", call.journal, "journal file (sets QIRO_JOURNAL)");

    qiro::host::ServeCommand serve(app);
    qiro::host::PasswdCommand passwd(app);
    qiro::host::ThrottleCommand throttle(app);
    qiro::host::settings::SettingsCommand settings(app);

    app.set_version_flag("--version", std::string("qiro-webapi ") + qiro::host::ProductVersion());

    qiro::host::Result<std::vector<std::string>> expanded =
        qiro::host::ExpandServeConfig(std::vector<std::string>(argv, argv + argc));
    if (!expanded.Ok()) return HostFailure(expanded.Message());
    std::vector<std::string>& args = expanded.Value();
    std::vector<char*> parsed;
    for (std::string& arg : args) parsed.push_back(&arg[0]);
    try {
        app.parse(static_cast<int>(parsed.size()), parsed.data());
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);  // prints help, or the usage error
        if (status == 0) return kExitSuccess;
        if (callCommand->parsed()) return CallRefused(qiro::host::kHostUsage, "usage error");
        return kExitHostFailure;
    }
    if (*init) return RunInit(initRoot, stateFile, initReset);
    if (*dump) return RunDump(dumpRoot);
    if (serve.Parsed()) return serve.Run();
    if (passwd.Parsed()) return passwd.Run();
    if (throttle.Parsed()) return throttle.Run();
    if (settings.Parsed()) return settings.Run();
    return RunCall(call);
}
