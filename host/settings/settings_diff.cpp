#include "host/settings/settings_diff.h"

#include "common/json_text.h"
#include "host/settings/record_schema.h"
#include "host/settings/settings_exchange.h"
#include "host/settings/settings_print.h"
#include "host/settings/settings_state.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace qiro::host::settings {

namespace {

int Failed(const std::string& problem) {
    std::cerr << "qiro-webapi settings diff: " << problem << "\n";
    return kDiffFailed;
}

qiro::host::Result<std::string> ReadSource(const std::string& file) {
    std::stringstream content;
    if (file == "-") {
        content << std::cin.rdbuf();
        if (std::cin.bad()) return qiro::host::Failure("cannot read standard input");
        return content.str();
    }
    std::ifstream in(file);
    if (!in) return qiro::host::Failure("cannot read " + file);
    content << in.rdbuf();
    if (in.bad()) return qiro::host::Failure("cannot read " + file);
    return content.str();
}

// The appliance's users and groups, with the names its limits carry where the database gives
// none (over HTTP to a host without the accounts endpoint).
qiro::host::Result<Accounts> AccountsOf(const Json::Value& record, SettingsTransport& transport) {
    qiro::host::Result<Accounts> read = transport.ReadAccounts();
    if (!read.Ok()) return qiro::host::Failure("cannot read the users and groups: " + read.Message());
    Accounts accounts = std::move(read.Value());
    for (const Json::Value& element : record[kLinkLimitKey])
        if (element["uid"].isUInt() && element["name"].isString() &&
            accounts.NameOf(AccountKind::kUser, element["uid"].asUInt()).empty())
            accounts.Add(AccountKind::kUser, element["uid"].asUInt(), element["name"].asString());
    return accounts;
}

std::string GetFailure(const qiro::host::Answer& got, const std::string& user) {
    std::string sentence = CodeSentence(got.code, user);
    if (sentence.empty()) sentence = got.message.empty() ? "the settings cannot be read" : got.message;
    return sentence + " (code " + std::to_string(got.code) + ")";
}

}  // namespace

int RunSettingsDiff(const SettingsOptions& options, SettingsTransport& transport) {
    if (options.file.empty()) return Failed("give the FILE to compare (\"-\" for standard input)");
    const std::string source = options.file == "-" ? "standard input" : options.file;
    const qiro::host::Result<std::string> text = ReadSource(options.file);
    if (!text.Ok()) return Failed(text.Message());
    Json::Value document;
    std::string error;
    if (!qiro::common::ParseJsonText(text.Value(), &document, &error)) return Failed(source + " is not JSON: " + error);

    const qiro::host::Answer got = transport.Call("get", Json::Value(Json::objectValue));
    if (got.hostError || got.code != 0) return Failed(GetFailure(got, options.user));
    const qiro::host::Result<Accounts> accounts = AccountsOf(got.data, transport);
    if (!accounts.Ok()) return Failed(accounts.Message());

    const SettingsState current = StateFromRecord(got.data);
    const qiro::host::Result<ImportPlan> plan = PlanImport(document, current, accounts.Value());
    if (!plan.Ok()) return Failed(source + ": " + plan.Message());
    for (const std::string& note : plan.Value().notes) std::cerr << "qiro-webapi settings diff: " << note << "\n";
    const std::vector<std::string> lines = ChangeLines(current, plan.Value().desired, accounts.Value());
    if (lines.empty()) {
        std::cout << "nothing would change\n";
        return kDiffNothing;
    }
    for (const std::string& line : lines) std::cout << line << "\n";
    return kDiffChanges;
}

}  // namespace qiro::host::settings
