/*
 * Compares a document with the appliance's settings: it plans the import of the document over the
 * record that one "get" answers, and prints how the planned state differs from the present one.
 * The document is read and parsed before the transport is used, so an unreadable file costs no
 * call. Change lines go to standard output, failures and notes to standard error, so a script can
 * capture the changes alone.
 */
#include "host/settings/settings_diff.h"

#include "common/json_text.h"
#include "host/settings/settings_exchange.h"
#include "host/settings/settings_input.h"
#include "host/settings/settings_print.h"
#include "host/settings/settings_state.h"

#include <iostream>

namespace qiro::host::settings {

namespace {

int Failed(const std::string& problem) {
    std::cerr << "qiro-webapi settings diff: " << problem << "\n";
    return kDiffFailed;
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

    // Either sign of failure ends the run here, before got.data is used as a record.
    const qiro::host::Answer got = transport.Call("get", Json::Value(Json::objectValue));
    if (got.hostError || got.code != 0)
        return Failed(FailureSentence(got.code, got.message, options.user, "the settings cannot be read") + " (code " +
                      std::to_string(got.code) + ")");
    const qiro::host::Result<Accounts> accounts = AccountsOf(got.data, transport);
    if (!accounts.Ok()) return Failed(accounts.Message());

    const SettingsState current = StateFromRecord(got.data);
    // ignoreUnknown keeps its default of false, so a key that is no setting ends in kDiffFailed
    // and not in a note.
    const qiro::host::Result<ImportPlan> plan = PlanImport(document, current, accounts.Value());
    if (!plan.Ok()) return Failed(source + ": " + plan.Message());
    for (const std::string& note : plan.Value().notes) std::cerr << "qiro-webapi settings diff: " << note << "\n";
    const std::vector<std::string> lines = ChangeLines(current, plan.Value().desired, accounts.Value());
    // Notes alone are no change: a skipped user that leaves the lists equal still gives
    // kDiffNothing.
    if (lines.empty()) {
        std::cout << "nothing would change\n";
        return kDiffNothing;
    }
    for (const std::string& line : lines) std::cout << line << "\n";
    return kDiffChanges;
}

}  // namespace qiro::host::settings
