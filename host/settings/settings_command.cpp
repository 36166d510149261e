#include "host/settings/settings_command.h"

#include "appliance/standin.h"
#include "host/answer_output.h"
#include "host/host_errors.h"
#include "host/settings/http_transport.h"
#include "host/settings/in_process_transport.h"
#include "host/settings/record_edit.h"
#include "host/settings/settings_exchange.h"
#include "host/settings/settings_print.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace qirosettings {

namespace {

using qirohost::ExitStatusOf;
using qirohost::kExitHostFailure;
using qirohost::kExitSuccess;
using qirohost::WriteJson;

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream content;
    content << in.rdbuf();
    *text = content.str();
    return !in.bad();
}

// ": NAME, NAME" of the parameters that the host refused (its "errors"), in a host's answer.
std::string RefusedNames(const Json::Value& refused) {
    std::string names;
    for (const Json::Value& parameter : refused)
        if (parameter.isObject() && parameter["name"].isString())
            names += (names.empty() ? ": " : ", ") + parameter["name"].asString();
    return names;
}

// An answer that is not a success, as `call` answers it: the envelope with --json, a sentence
// on standard error, `call`'s exit status. With no answer at all there is only the sentence.
int ReportFailure(const SettingsOptions& options, const qirohost::Answer& answer) {
    const bool answered = !(answer.hostError && answer.code == 0);
    if (options.json && answered) std::cout << WriteJson(qirohost::AnswerDocument(answer)) << "\n";
    std::string sentence = CodeSentence(answer.code, options.user);
    if (sentence.empty()) sentence = answer.message.empty() ? "the request failed" : answer.message;
    else if (answer.hostError && answer.data.isArray()) sentence += RefusedNames(answer.data);
    std::cerr << "qiro-webapi settings: " << sentence;
    if (answered) std::cerr << " (code " << answer.code << ")";
    std::cerr << "\n";
    return answered ? ExitStatusOf(answer) : kExitHostFailure;
}

class Runner {
public:
    Runner(const SettingsOptions& options, SettingsTransport& transport) : options_(options), transport_(transport) {}

    int Show() {
        qirohost::Answer got = transport_.Call("get", Json::Value(Json::objectValue));
        if (got.hostError || got.code != 0) return Failed(got);
        if (options_.json) {
            std::cout << WriteJson(qirohost::AnswerDocument(got)) << "\n";
            return kExitSuccess;
        }
        Accounts accounts;
        if (!ReadAccounts(got.data, &accounts)) return kExitHostFailure;
        std::cout << ShowLines(got.data, accounts);
        return kExitSuccess;
    }

    int Set() {
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        const SettingsState current = StateFromRecord(record);
        SettingsState desired = current;
        for (const std::string& edit : options_.edits) {
            std::string problem;
            if (ApplyEdit(edit, accounts, &desired, &problem)) continue;
            if (accounts.Partial())
                problem += " (the host gives no list of users and groups: name others by id)";
            return Refused(problem);
        }
        return Send(current, desired, accounts);
    }

    int Export() {
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        const std::string text = WriteJson(ExportDocument(record, accounts)) + "\n";
        if (options_.file.empty() || options_.file == "-") {
            std::cout << text;
            return kExitSuccess;
        }
        std::ofstream out(options_.file, std::ios::trunc);
        out << text;
        out.close();
        if (!out) return Refused("cannot write " + options_.file);
        return kExitSuccess;
    }

    int Import() {
        std::string text;
        Json::Value document;
        if (!ReadText(options_.file, &text)) return Refused("cannot read " + options_.file);
        if (!standin::ParseJsonText(text, &document)) return Refused(options_.file + " is not JSON");
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        const SettingsState current = StateFromRecord(record);
        ImportPlan plan;
        std::string problem;
        if (!PlanImport(document, current, accounts, &plan, &problem)) return Refused(options_.file + ": " + problem);
        for (const std::string& note : plan.notes) std::cerr << "qiro-webapi settings: " << note << "\n";
        if (!options_.dryRun) return Send(current, plan.desired, accounts);
        const std::vector<std::string> lines = ChangeLines(current, plan.desired, accounts);
        if (lines.empty()) std::cout << "nothing would change\n";
        for (const std::string& line : lines) std::cout << line << "\n";
        return kExitSuccess;
    }

private:
    bool ReadAccounts(const Json::Value& record, Accounts* accounts) {
        std::string error;
        if (!transport_.ReadAccounts(accounts, &error)) {
            Refused("cannot read the users and groups: " + error);
            return false;
        }
        // The limits carry their users' names; where the database is not at hand they are
        // the names there are.
        for (const Json::Value& element : record[kLinkLimitKey])
            if (element["uid"].isUInt() && element["name"].isString() &&
                accounts->NameOf(AccountKind::kUser, element["uid"].asUInt()).empty())
                accounts->Add(AccountKind::kUser, element["uid"].asUInt(), element["name"].asString());
        return true;
    }

    bool Load(Json::Value* record, Accounts* accounts, int* status) {
        qirohost::Answer got = transport_.Call("get", Json::Value(Json::objectValue));
        if (got.hostError || got.code != 0) {
            *status = Failed(got);
            return false;
        }
        *record = got.data;
        if (!ReadAccounts(*record, accounts)) {
            *status = kExitHostFailure;
            return false;
        }
        return true;
    }

    // Sends the "set"s that make `desired` of `current`, then says what changed.
    int Send(const SettingsState& current, const SettingsState& desired, const Accounts& accounts) {
        qirohost::Answer answer;
        for (const Json::Value& params : PlanSets(current, desired)) {
            answer = transport_.Call("set", params);
            if (answer.hostError || answer.code != 0) return Failed(answer);
        }
        if (options_.json) {
            std::cout << WriteJson(qirohost::AnswerDocument(answer)) << "\n";
            return kExitSuccess;
        }
        const std::vector<std::string> lines = ChangeLines(current, desired, accounts);
        if (lines.empty()) std::cout << "nothing changed\n";
        for (const std::string& line : lines) std::cout << line << "\n";
        return kExitSuccess;
    }

    int Failed(const qirohost::Answer& answer) { return ReportFailure(options_, answer); }

    // Refused before anything is sent, as `call` refuses a command line it cannot understand.
    int Refused(const std::string& problem) {
        qirohost::Answer refused;
        refused.code = qirohost::kHostUsage;
        refused.hostError = true;
        if (options_.json) std::cout << WriteJson(qirohost::AnswerDocument(refused)) << "\n";
        std::cerr << "qiro-webapi settings: " << problem << "; nothing was sent\n";
        return kExitHostFailure;
    }

    const SettingsOptions& options_;
    SettingsTransport& transport_;
};

}  // namespace

SettingsCommand::SettingsCommand(CLI::App& app) {
    command_ = app.add_subcommand("settings", "show, change, export and import the file manager's settings");
    command_->require_subcommand(1);
    command_->fallthrough();
    CLI::Option* root = command_->add_option("--root", options_.root, "the appliance's root folder (in process)")
                            ->check(CLI::ExistingDirectory);
    CLI::Option* url = command_->add_option("--url", options_.url, "the HTTP host's address (http://HOST:PORT)");
    root->excludes(url);
    command_->add_option("--user", options_.user, "the user (over HTTP: the login)")->required();
    command_->add_option("--password-file", options_.passwordFile,
                         "over HTTP: read the password from this file (default: standard input)")
        ->check(CLI::ExistingFile);
    command_->add_option("--cacert", options_.caFile, "over HTTPS: trust this certificate")->check(CLI::ExistingFile);
    command_->add_option("--modules", options_.modules, "modules folder (default: ../modules beside the binary)");
    command_->add_flag("--json", options_.json, "answer the API's JSON documents");

    show_ = command_->add_subcommand("show", "the settings, one per line (or the \"get\" answer with --json)");
    set_ = command_->add_subcommand("set", "change the named settings and keep the others");
    set_->add_option("edits", options_.edits, "KEY=VALUE, LIST+=NAMES, LIST-=NAMES, link_limit.USER=[N]")
        ->required();
    export_ = command_->add_subcommand("export", "the settings as JSON, with names beside the ids");
    export_->add_option("file", options_.file, "the file to write (default: standard output)");
    import_ = command_->add_subcommand("import", "make the settings equal to an exported file");
    import_->add_option("file", options_.file, "the exported file")->required();
    import_->add_flag("--dry-run", options_.dryRun, "print what would change and send nothing");
}

int SettingsCommand::Run() {
    if (options_.root.empty() == options_.url.empty()) {
        std::cerr << "qiro-webapi settings: give --root or --url\n";
        return kExitHostFailure;
    }
    std::unique_ptr<SettingsTransport> transport;
    if (!options_.root.empty()) {
        transport = std::make_unique<InProcessTransport>(
            options_.root, options_.user, options_.modules.empty() ? qirohost::DefaultModulesFolder() : options_.modules);
    } else {
        qirohost::Answer refusal;
        transport = HttpTransport::LogIn(options_.url, options_.user, options_.passwordFile, options_.caFile, &refusal);
        if (!transport) return ReportFailure(options_, refusal);
    }
    Runner runner(options_, *transport);
    if (show_->parsed()) return runner.Show();
    if (set_->parsed()) return runner.Set();
    if (export_->parsed()) return runner.Export();
    return runner.Import();
}

}  // namespace qirosettings
