/*
 * Runs the "settings" command: it registers the options and subcommands with CLI11, checks them,
 * loads the record schema, opens a transport in process or over HTTP and hands the work to a
 * Runner. A changing subcommand reads the record, builds the desired state beside the current one,
 * checks the planned "set"s and only then sends the change through the transport. Afterwards the
 * settings are read back, so that the printed lines tell what was stored rather than what was
 * asked for. The schema must be loaded before a Runner works, since keys, lists and parameter
 * checks depend on it. Results go to standard output and problems to standard error, and the
 * return value is the exit status.
 */
#include "host/settings/settings_command.h"

#include "common/json_text.h"
#include "host/answer_output.h"
#include "host/history/history_page.h"
#include "host/history/recorded_set.h"
#include "host/host_errors.h"
#include "host/request_runner.h"
#include "host/parameter_check.h"
#include "host/settings/http_transport.h"
#include "host/settings/in_process_transport.h"
#include "host/settings/keyed_change.h"
#include "host/settings/record_edit.h"
#include "host/settings/settings_diff.h"
#include "host/settings/settings_exchange.h"
#include "host/settings/settings_input.h"
#include "host/settings/settings_print.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qiro::host::settings {

namespace {

using qiro::host::ExitStatusOf;
using qiro::host::kExitHostFailure;
using qiro::host::kExitSuccess;
using qiro::host::WriteJson;

// ": NAME, NAME" of the parameters that the host refused (its "errors"), in a host's answer.
std::string RefusedNames(const Json::Value& refused) {
    // Two refused parameters "a" and "b" give ": a, b". Without a named one the text stays empty,
    // so the caller can append it to a finished sentence as it is.
    std::string names;
    for (const Json::Value& parameter : refused)
        if (parameter.isObject() && parameter["name"].isString())
            names += (names.empty() ? ": " : ", ") + parameter["name"].asString();
    return names;
}

// An answer that is not a success, as `call` answers it: the envelope with --json, a sentence
// on standard error, `call`'s exit status. With no answer at all there is only the sentence.
int ReportFailure(const SettingsOptions& options, const qiro::host::Answer& answer) {
    // A host error with code 0 stands for no answer at all. There is then no envelope to print and
    // no code to name, and the exit status is the host failure's.
    const bool answered = !(answer.hostError && answer.code == 0);
    if (options.json && answered) std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
    std::string sentence = FailureSentence(answer.code, answer.message, options.user, "the request failed");
    // The code's own sentence is followed by the names of the parameters the host refused.
    const bool coded = !CodeSentence(answer.code, options.user).empty();
    if (coded && answer.hostError && answer.data.isArray()) sentence += RefusedNames(answer.data);
    // What is wrong with the history and where: the host's own words.
    if (answer.hostError && answer.code == qiro::host::kHostHistoryUnwritable && !answer.message.empty())
        sentence += ": " + answer.message;
    std::cerr << "qiro-webapi settings: " << sentence;
    if (answered) std::cerr << " (code " << answer.code << ")";
    std::cerr << "\n";
    // What a failed "set" left behind, as the host read it back.
    for (const char* list : {"stored", "not_stored"}) {
        // A list missing from the report is passed over, while one that is present but empty is
        // said as "none": that nothing was stored is news as well.
        if (!answer.report[list].isArray()) continue;
        std::string keys;
        for (const Json::Value& key : answer.report[list]) keys += (keys.empty() ? "" : ", ") + key.asString();
        std::cerr << "qiro-webapi settings: " << (std::string(list) == "stored" ? "stored: " : "not stored: ")
                  << (keys.empty() ? "none" : keys) << "\n";
    }
    return answered ? ExitStatusOf(answer) : kExitHostFailure;
}

// " (N of M bytes kept)" for a text stored shorter than it was sent.
std::string Sizes(const Json::Value& stored, const Json::Value& sent) {
    // Sizes are counted in bytes, so a letter that takes two bytes in UTF-8 counts twice. For
    // values that are not both text there is no size to tell, and the sentence goes without it.
    if (!stored.isString() || !sent.isString()) return "";
    return " (" + std::to_string(stored.asString().size()) + " of " + std::to_string(sent.asString().size()) +
           " bytes kept)";
}

// Told apart from other failures because SendKeys answers it by naming the keys that clash, which
// ReportFailure does not do.
bool IsConflict(const qiro::host::Answer& answer) {
    return answer.hostError && answer.code == qiro::host::kHostSettingsChanged;
}

std::string HistoryLine(const Json::Value& entry) {
    std::ostringstream line;
    line << entry["id"].asString() << "  " << entry["time"].asString() << "  " << entry["user"].asString() << "  "
         << entry["address"].asString() << "  " << entry["channel"].asString() << "  code " << entry["code"].asInt();
    // A change resolved after a stop, or one still running, says so; its note says what was found.
    const std::string state = entry["state"].asString();
    // A completed entry gets no extra word, and neither does an entry without a state, so only the
    // unusual ones stand out in the list.
    if (!state.empty() && state != qiro::host::kEntryCompleted) line << "  " << state;
    // Only an entry made by a restore has this member. "restored" then tells which side of the
    // older entry was taken, before or after it.
    if (entry["restore_of"].isIntegral())
        line << (entry["restored"].asString() == qiro::host::kRestoredBefore ? "  restore of the settings before entry "
                                                                               : "  restore of entry ")
             << entry["restore_of"].asInt64();
    if (entry["note"].isString()) line << "\n    " << entry["note"].asString();
    return line.str();
}

// The dot is part of the comparison, 11 characters in all: "link_limit.alice" matches, while
// "link_limit" alone does not.
bool IsLimitKey(const std::string& key) { return key.compare(0, std::strlen(kLinkLimitKey) + 1, std::string(kLinkLimitKey) + ".") == 0; }

// "link_limit.USER" of a known user without a limit of their own: the default that applies.
bool ShowDefaultLimit(const Json::Value& record, const Accounts& accounts, const std::string& key, std::string* out) {
    // False leaves `out` untouched, so Show can go on to its refusal. The uid is resolved only to
    // learn that the user exists; its value is not used.
    const std::string prefix = std::string(kLinkLimitKey) + ".";
    unsigned int uid = 0;
    if (key.compare(0, prefix.size(), prefix) != 0 ||
        !accounts.Resolve(AccountKind::kUser, key.substr(prefix.size()), &uid))
        return false;
    *out += key.substr(prefix.size()) + " has no limit of their own; the default applies (" +
            qiro::common::JsonText(record["sharing_default_limit"]) + ")\n";
    return true;
}

// One instance serves one subcommand: each public method carries out a subcommand from start to
// end, prints its output and returns the exit status. The private helpers print their own
// failures, so a caller that gets false or a status back must return without adding a message.
class Runner {
public:
    Runner(const SettingsOptions& options, SettingsTransport& transport) : options_(options), transport_(transport) {}

    int Show() {
        qiro::host::Answer got = transport_.Call("get", Json::Value(Json::objectValue));
        if (got.hostError || got.code != 0) return Failed(got);
        // With --json the whole answer is printed, and the keys given on the command line are
        // neither looked up nor checked.
        if (options_.json) {
            std::cout << WriteJson(qiro::host::AnswerDocument(got)) << "\n";
            return kExitSuccess;
        }
        Accounts accounts;
        if (!ReadAccounts(got.data, &accounts)) return kExitHostFailure;
        if (options_.keys.empty()) {
            std::cout << ShowLines(got.data, accounts);
            return kExitSuccess;
        }
        // The text is gathered first and printed after the loop, so an unknown key at the end of
        // the line leaves standard output empty instead of half filled.
        std::string text;
        // ShowKey goes first, so a limit of the user's own wins; the sentence about the default is
        // tried only when the record has nothing to show for the key.
        for (const std::string& key : options_.keys)
            if (!ShowKey(got.data, accounts, key, &text) && !ShowDefaultLimit(got.data, accounts, key, &text))
                return Refused(IsLimitKey(key) ? "no user \"" + key.substr(std::strlen(kLinkLimitKey) + 1) + "\" for " + key
                                               : "unknown setting \"" + key + "\"" + SuggestKey(key),
                               false);
        std::cout << text;
        return kExitSuccess;
    }

    // Changes the keys the edits change, expecting for each the value read: another change
    // made meanwhile to a key this one changes refuses it; one to any other key is kept.
    int Set() {
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        KeyedChange change;
        change.read = StateFromRecord(record);
        // The desired state starts as a copy of the one read, so the two differ only in what the
        // edits touch, and that difference is what SendKeys works from.
        change.desired = change.read;
        // Edits are applied in order to the same state, so a later one builds on an earlier one.
        // The first that fails ends the command before anything is sent, and the good ones before
        // it are dropped too.
        for (const std::string& edit : options_.edits) {
            const qiro::host::Status applied = ApplyEdit(edit, accounts, &change.desired);
            if (applied.Ok()) continue;
            std::string problem = applied.Message();
            if (accounts.Partial()) problem += " (the host gives no list of users and groups: name others by id)";
            return Refused(problem);
        }
        return SendKeys(change, accounts);
    }

    int History() {
        // Listing the stores needs no entries, so it returns before the history is read; --json
        // and the count have no effect on it.
        if (options_.stores) {
            const qiro::host::Result<std::vector<std::string>> stores = transport_.HistoryStores();
            if (!stores.Ok()) return Refused(stores.Message(), false);
            for (const std::string& store : stores.Value()) std::cout << store << "\n";
            return kExitSuccess;
        }
        const qiro::host::Result<Json::Value> read = transport_.ReadHistory(options_.count);
        if (!read.Ok()) return Refused("cannot read the history: " + read.Message());
        const Json::Value& entries = read.Value();
        if (options_.json) {
            // The entries are wrapped by hand in the success and data members, because the
            // transport gives a bare list here and not an Answer that AnswerDocument could turn
            // into an envelope.
            Json::Value document(Json::objectValue);
            document["success"] = true;
            document["data"]["entries"] = entries;
            std::cout << WriteJson(document) << "\n";
            return kExitSuccess;
        }
        if (entries.empty()) std::cout << "no change recorded\n";
        for (const Json::Value& entry : entries) {
            std::cout << HistoryLine(entry) << "\n";
            for (const std::string& key : entry["changes"].getMemberNames())
                std::cout << "    " << key << ": " << qiro::common::JsonText(entry["changes"][key]["before"]) << " -> "
                          << qiro::common::JsonText(entry["changes"][key]["after"]) << "\n";
        }
        return kExitSuccess;
    }

    // Makes the settings what they were after entry `id` (with --before: before it): in process
    // through the same "set"s as any change, over HTTP through the server's restore; either way
    // one entry marks it.
    int Restore() {
        const qiro::host::Result<Json::Value> read = transport_.ReadHistoryEntry(options_.historyId);
        // A failure that carries a code is reported with that code, so a script can tell a missing
        // entry from other trouble. One without a code is reported as a plain refusal.
        if (!read.Ok() && read.GetStatus().Code() != 0) return RefusedWithCode(read.GetStatus());
        if (!read.Ok()) return Refused(read.Message());
        const Json::Value& entry = read.Value();
        const char* side = options_.restoreBefore ? "before" : "after";
        // An entry need not hold the record of both sides. Without this check a missing side would
        // be taken for a desired state and the restore would aim at settings nobody had.
        if (!entry[side].isObject())
            return Refused("entry " + std::to_string(options_.historyId) + " holds no record " + side + " it");
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        // The comparison is with the settings read now, not with the entry's other side. Changes
        // made after that entry are therefore part of what the restore undoes, and --dry-run lists
        // them.
        const SettingsState current = StateFromRecord(record);
        const SettingsState desired = StateFromRecord(entry[side]);
        if (!options_.dryRun) {
            // Must come before Send: the transport's Change is given only "set"s, which do not say
            // that they belong to a restore or to which entry. A dry run does not get here, so it
            // announces nothing.
            transport_.RestoringEntry(options_.historyId, options_.restoreBefore);
            return Send(current, desired, accounts);
        }
        const std::vector<std::string> lines = ChangeLines(current, desired, accounts);
        if (lines.empty()) std::cout << "nothing would change\n";
        for (const std::string& line : lines) std::cout << line << "\n";
        return kExitSuccess;
    }

    // What the settings say for one user or group: its sentences, or the view with --json.
    int Explain() {
        const qiro::host::ViewKind kind = options_.group ? qiro::host::ViewKind::kGroup : qiro::host::ViewKind::kUser;
        qiro::host::Answer answer = transport_.ReadView(kind, options_.account);
        // Taken out before the general failure below, because the refusal's data can hold similar
        // names, which UnknownAccount turns into a question.
        if (answer.hostError && answer.code == qiro::host::kHostNoSuchAccount) {
            if (options_.json) std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
            std::cerr << "qiro-webapi settings: " << UnknownAccount(answer.data) << " (code " << answer.code << ")\n";
            return ExitStatusOf(answer);
        }
        if (answer.hostError || answer.code != 0) return Failed(answer);
        if (options_.json) {
            std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
            return kExitSuccess;
        }
        for (const Json::Value& sentence : answer.data["sentences"]) std::cout << sentence.asString() << "\n";
        return kExitSuccess;
    }

    // "no user \"alic\"; did you mean alice?" from the refusal's "errors".
    std::string UnknownAccount(const Json::Value& errors) const {
        std::string message = std::string("no ") + (options_.group ? "group" : "user") + " \"" + options_.account + "\"";
        const Json::Value& close = errors[0]["did_you_mean"];
        // Three names read "; did you mean alice, alan or bob" and two read "; did you mean alice
        // or alan". The first test is for index 0, so a single name gets the opening words and not
        // " or ".
        for (Json::ArrayIndex i = 0; close.isArray() && i < close.size(); ++i)
            message += (i == 0 ? "; did you mean " : i + 1 == close.size() ? " or " : ", ") + close[i].asString();
        return message + (close.isArray() && !close.empty() ? "?" : "");
    }

    int Export() {
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        // The text is complete before the file is opened below, so a failed read of the settings
        // leaves an existing file as it was.
        const std::string text = WriteJson(ExportDocument(record, accounts)) + "\n";
        if (options_.file.empty() || options_.file == "-") {
            std::cout << text;
            return kExitSuccess;
        }
        std::ofstream out(options_.file, std::ios::trunc);
        out << text;
        // Closing writes out what is still buffered, so a full disk may show only here. The stream
        // is tested after the close for that reason; a test before it could miss the failure.
        out.close();
        if (!out) return Refused("cannot write " + options_.file);
        return kExitSuccess;
    }

    int Import() {
        Json::Value document;
        const std::string source = options_.file == "-" ? "standard input" : options_.file;
        // The file is read and parsed before the record is asked for, so a missing or broken file
        // ends the command without a "get".
        const qiro::host::Result<std::string> text = ReadSource(options_.file);
        if (!text.Ok()) return Refused(text.Message());
        std::string error;
        if (!qiro::common::ParseJsonText(text.Value(), &document, &error))
            return Refused(source + " is not JSON: " + error);
        Json::Value record;
        Accounts accounts;
        int status = kExitSuccess;
        if (!Load(&record, &accounts, &status)) return status;
        const SettingsState current = StateFromRecord(record);
        const qiro::host::Result<ImportPlan> planned = PlanImport(document, current, accounts, options_.ignoreUnknown);
        if (!planned.Ok()) return Refused(source + ": " + planned.Message());
        const ImportPlan& plan = planned.Value();
        // Notes go to standard error, also in a dry run, which keeps the change lines on standard
        // output apart from them.
        for (const std::string& note : plan.notes) std::cerr << "qiro-webapi settings: " << note << "\n";
        if (!options_.dryRun) {
            // Equal to the file: every key it holds is expected as read, also one that stays.
            KeyedChange change;
            change.read = current;
            change.desired = plan.desired;
            // The keys the file names, whether or not their value differs. Set leaves this member
            // alone, because it expects only the keys it changes to be as read.
            change.alsoExpected = plan.named;
            return SendKeys(change, accounts);
        }
        const std::vector<std::string> lines = ChangeLines(current, plan.desired, accounts);
        if (lines.empty()) std::cout << "nothing would change\n";
        for (const std::string& line : lines) std::cout << line << "\n";
        return kExitSuccess;
    }

private:
    // Prints the refusal itself on failure, so callers only pass on an exit status.
    bool ReadAccounts(const Json::Value& record, Accounts* accounts) {
        qiro::host::Result<Accounts> read = AccountsOf(record, transport_);
        if (!read.Ok()) {
            Refused(read.Message());
            return false;
        }
        *accounts = std::move(read.Value());
        return true;
    }

    // On failure the message is already printed and `status` is set; on success `status` is not
    // touched, which is why callers start it at kExitSuccess.
    bool Load(Json::Value* record, Accounts* accounts, int* status) {
        qiro::host::Answer got = transport_.Call("get", Json::Value(Json::objectValue));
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

    // Refuses, before anything is sent, a "set" the API would refuse; says when the limits go
    // whole. False when refused, with `status` set.
    bool Sendable(const std::vector<Json::Value>& sets, int* status) {
        // The whole plan is checked before the first "set" goes out. If each were checked just
        // before sending, a bad second one would leave the first already stored.
        for (const Json::Value& params : sets) {
            const Json::Value refused = qiro::host::RefusedParameters(Schema().SetMethod(), params);
            if (refused.empty()) continue;
            *status = RefusedAsTheHostDoes(refused);
            return false;
        }
        // Only the first "set" is looked at, so the warning relies on PlanSets putting the link
        // limits there when they change. A change to the planner's order has to be followed here.
        if (!sets.empty() && sets.front().isMember(kLinkLimitKey))
            std::cerr << "qiro-webapi settings: the link limits are sent whole: a stored limit of a user that "
                         "the user database no longer knows (\"get\" does not show it) is dropped\n";
        return true;
    }

    // Sends the "set"s that make `desired` of `current` (a restore: the whole record, refused
    // when it changed since it was read), then says what changed as the appliance stored it.
    int Send(const SettingsState& current, const SettingsState& desired, const Accounts& accounts) {
        int status = kExitSuccess;
        // Planned from the difference between two whole states, so equal states need nothing
        // stored. The plan is handed to the transport even then, after the check.
        const std::vector<Json::Value> sets = PlanSets(current, desired);
        if (!Sendable(sets, &status)) return status;
        const qiro::host::Answer answer = transport_.Change(sets);
        if (answer.hostError || answer.code != 0) return Failed(answer);
        // With --json the answer is the whole output: nothing is read back, and the sentences
        // about values stored differently are left out.
        if (options_.json) {
            std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
            return kExitSuccess;
        }
        const std::optional<SettingsState> stored = ReadBack();
        // If the settings cannot be read back, the desired state stands in for the stored one. It
        // is then compared with itself, which reports nothing, and the lines below show the change
        // as it was asked for.
        SayWhatWasStoredOtherwise(desired, stored.value_or(desired));
        PrintChanges(ChangeLines(current, stored.value_or(desired), accounts));
        return kExitSuccess;
    }

    // Sends the change of the keys that `change` changes, then says what it changed as the
    // appliance stored it (not what another change stored meanwhile).
    int SendKeys(const KeyedChange& change, const Accounts& accounts) {
        int status = kExitSuccess;
        // This plan serves the check alone. The transport gets the keyed change itself, with the
        // values read, so that it can tell whether one of the keys has changed since.
        if (!Sendable(PlanSets(change.read, change.desired), &status)) return status;
        const qiro::host::Answer answer = transport_.ChangeKeys(change, accounts);
        // A conflict is a host error too, so it has to be caught before the general test on the
        // next line, which would report it without its keys.
        if (IsConflict(answer)) return Conflicted(answer);
        if (answer.hostError || answer.code != 0) return Failed(answer);
        if (options_.json) {
            std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
            return kExitSuccess;
        }
        const std::optional<SettingsState> readBack = ReadBack();
        // Without a read-back, the stored state is taken to be the one read with this change laid
        // over it.
        const SettingsState stored = readBack.value_or(LaidOver(change, change.read));
        // Laying the change over what is stored gives a state that differs from it only in this
        // change's own keys. A key that somebody else altered meanwhile is thus not reported as
        // stored differently.
        SayWhatWasStoredOtherwise(LaidOver(change, stored), stored);
        // The settings just before this change: those after it with its keys as it read them.
        KeyedChange undone;
        // Swapping read and desired gives the reverse change. Say this command took
        // sharing_default_limit from 10 to 25 while another writer changed a second key from 1 to
        // 2: the stored state holds 25 and 2, the reverse laid over it gives 10 and 2, and the
        // lines printed show only the step from 10 to 25.
        undone.read = change.desired;
        undone.desired = change.read;
        PrintChanges(ChangeLines(LaidOver(undone, stored), stored, accounts));
        return kExitSuccess;
    }

    // A key this change changes was changed by someone else since it was read: nothing was
    // stored; each such key is named with its value now.
    int Conflicted(const qiro::host::Answer& answer) {
        if (options_.json) std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
        // Stays empty when the answer names no key; the message then falls back to saying that the
        // settings changed since they were read.
        std::string keys;
        for (const Json::Value& key : answer.data)
            keys += (keys.empty() ? "" : ", ") + key["name"].asString() + " (" + key["message"].asString() + ")";
        std::cerr << "qiro-webapi settings: "
                  << (keys.empty() ? std::string("the settings changed since they were read")
                                   : "changed by someone else since this command read it: " + keys)
                  << "; nothing was stored: read the settings again, then change them (code " << answer.code << ")\n";
        return ExitStatusOf(answer);
    }

    static void PrintChanges(const std::vector<std::string>& lines) {
        if (lines.empty()) std::cout << "nothing changed\n";
        for (const std::string& line : lines) std::cout << line << "\n";
    }

    // The settings as the appliance holds them after a change; none when they cannot be read.
    std::optional<SettingsState> ReadBack() {
        // The transport may already hold the record as it was after the change, which saves a
        // second "get". Only when it has none are the settings asked for again.
        if (std::optional<Json::Value> after = transport_.RecordAfterSet()) return StateFromRecord(*after);
        const qiro::host::Answer got = transport_.Call("get", Json::Value(Json::objectValue));
        if (!got.hostError && got.code == 0) return StateFromRecord(got.data);
        // The change itself went through, so this is a remark and not a failure: both callers go
        // on with an assumed state and still exit with success.
        std::cerr << "qiro-webapi settings: the settings were sent, but cannot be read back\n";
        return std::nullopt;
    }

    // Each value that the appliance stored otherwise than it was sent (a text cut short), said
    // on standard error.
    static void SayWhatWasStoredOtherwise(const SettingsState& sent, const SettingsState& stored) {
        // Covers the scalar keys only, not the lists or the link limits. A key that the stored
        // record lacks is skipped, since there is no value to show for it.
        for (const std::string& name : sent.scalars.getMemberNames())
            if (stored.scalars.isMember(name) && stored.scalars[name] != sent.scalars[name])
                std::cerr << "qiro-webapi settings: " << name << " was stored as "
                          << qiro::common::JsonText(stored.scalars[name]) << ", not as sent"
                          << Sizes(stored.scalars[name], sent.scalars[name]) << "\n";
    }

    // What the host answers for a value of a type or range the method does not take.
    int RefusedAsTheHostDoes(const Json::Value& refused) {
        // The answer is made up here without a request, with the code the host uses for refused
        // parameters, so the envelope and the exit status come from the same functions as for a
        // real answer.
        qiro::host::Answer answer;
        answer.code = qiro::host::kHostParameterRefused;
        answer.hostError = true;
        answer.data = refused;
        answer.message = qiro::host::RefusalMessage(refused);
        if (options_.json) std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
        std::cerr << "qiro-webapi settings: " << qiro::host::RefusalMessage(refused) << " (code " << answer.code
                  << "); nothing was sent\n";
        return ExitStatusOf(answer);
    }

    int Failed(const qiro::host::Answer& answer) { return ReportFailure(options_, answer); }

    // A failure with a host code of its own (9012: no such history entry), said with its message.
    int RefusedWithCode(const qiro::host::Status& failure) {
        // The failure is turned into an Answer so that the envelope and the exit status follow
        // from its code, unlike Refused, which returns one fixed status.
        const qiro::host::Answer answer = qiro::host::HostAnswer(failure.Code(), failure.Message());
        if (options_.json) std::cout << WriteJson(qiro::host::AnswerDocument(answer)) << "\n";
        std::cerr << "qiro-webapi settings: " << failure.Message() << " (code " << failure.Code() << "); nothing was sent\n";
        return ExitStatusOf(answer);
    }

    // Refused before anything is sent, as `call` refuses a command line it cannot understand.
    int Refused(const std::string& problem, bool changing = true) {
        // The answer gets only the usage code, not the problem's words: those go to standard
        // error. `changing` is false for subcommands that would send no change anyway, where
        // "nothing was sent" would puzzle the reader.
        qiro::host::Answer refused;
        refused.code = qiro::host::kHostUsage;
        refused.hostError = true;
        if (options_.json) std::cout << WriteJson(qiro::host::AnswerDocument(refused)) << "\n";
        std::cerr << "qiro-webapi settings: " << problem << (changing ? "; nothing was sent" : "") << "\n";
        return kExitHostFailure;
    }

    // Both are references, so the options and the transport must outlive the Runner. Run() keeps
    // to this by creating the transport first and the Runner after it as a local.
    const SettingsOptions& options_;
    SettingsTransport& transport_;
};

}  // namespace

// Parsing only fills `options_` and marks the subcommand; the work waits for Run(). CLI11 keeps
// references to the bound members, so this object has to stay where it is until parsing is over.
// Several subcommands write to the same member, as `file` and `dryRun` show, which works because
// no more than one can be given.
SettingsCommand::SettingsCommand(CLI::App& app, TransportWrapper wrap) : wrap_(std::move(wrap)) {
    command_ = app.add_subcommand("settings", "show, change, export and import the file manager's settings");
    // At most one subcommand; none, or a word that is none, is named in Run().
    command_->require_subcommand(0, 1);
    // Lets the options of "settings" stand after the subcommand as well, as in "settings show
    // --json". CLI11 hands this setting down when a subcommand is added, so the call has to come
    // before the first add_subcommand below.
    command_->fallthrough();
    // Catches a word that is no subcommand, so that Run() can quote it. The empty group keeps this
    // argument out of the help text.
    command_->add_option("subcommand", unknownSubcommand_)->group("");
    CLI::Option* root = command_->add_option("--root", options_.root, "the appliance's root folder (in process)")
                            ->check(CLI::ExistingDirectory);
    CLI::Option* url = command_->add_option("--url", options_.url, "the HTTP host's address (http://HOST:PORT)");
    // The parser refuses the two together; that one of them is given at all is checked in Run().
    root->excludes(url);
    command_->add_option("--user", options_.user, "the user (over HTTP: the login)")->required();
    command_->add_option("--password-file", options_.passwordFile,
                         "over HTTP: read the password from this file (default: standard input)")
        ->check(CLI::ExistingFile);
    command_->add_option("--cacert", options_.caFile, "over HTTPS: trust this certificate")->check(CLI::ExistingFile);
    command_->add_option("--modules", options_.modules, "modules folder (default: ../modules beside the binary)");
    command_->add_flag("--json", options_.json, "answer the API's JSON documents");

    // Positional arguments are checked in Run(), so that a message names them as people write
    // them (KEY=VALUE, FILE) rather than by the parser's names.
    show_ = command_->add_subcommand("show", "the settings, one per line (or the \"get\" answer with --json)");
    show_->add_option("KEY", options_.keys, "only these keys, their values one per line");
    set_ = command_->add_subcommand("set", "change the named settings and keep the others");
    set_->add_option("KEY=VALUE", options_.edits, "KEY=VALUE, LIST+=NAMES, LIST-=NAMES, link_limit.USER=[N]");
    export_ = command_->add_subcommand("export", "the settings as JSON, with names beside the ids");
    export_->add_option("FILE", options_.file, "the file to write (default: standard output)");
    import_ = command_->add_subcommand("import", "make the settings equal to an exported file");
    import_->add_option("FILE", options_.file, "the exported file (\"-\": standard input)");
    import_->add_flag("--dry-run", options_.dryRun, "print what would change and send nothing");
    import_->add_flag("--ignore-unknown", options_.ignoreUnknown, "skip keys that are no setting instead of refusing the file");
    history_ = command_->add_subcommand("history", "the changes of the settings, newest first, with what each changed");
    // The upper bound is the history's own page limit, used in both the help text and the check,
    // so the two stay in step when it changes.
    history_->add_option("-n", options_.count, "how many entries (at most " + std::to_string(kLargestHistoryPage) + ")")
        ->check(CLI::Range(1, kLargestHistoryPage))
        ->capture_default_str();
    history_->add_flag("--stores", options_.stores,
                       "the history's file and the spoiled ones set aside beside it (with --root)");
    restore_ = command_->add_subcommand("restore", "make the settings what they were after a history entry");
    restore_->add_option("ID", options_.historyId, "the entry's id, as history prints it")->required()
        ->check(CLI::Validator(
            [](std::string& id) {
                // Eighteen digits at most keep the number below 9223372036854775807, so std::stoll
                // on the next line cannot overflow and throw. It runs only when the text is all
                // digits.
                const bool digits = !id.empty() && id.size() <= 18 && id.find_first_not_of("0123456789") == std::string::npos;
                // An empty string tells CLI11 that the value is accepted, any other is its error
                // message. "0" and "000" pass the digit test and are turned down here, since ids
                // start at 1.
                return digits && std::stoll(id) > 0 ? std::string()
                                                    : "\"" + id + "\" is not a history id (a whole number from 1, as history prints it)";
            },
            "ID"));
    restore_->add_flag("--before", options_.restoreBefore,
                       "what they were before the entry instead (undoes that change)");
    restore_->add_flag("--dry-run", options_.dryRun, "print what would change and send nothing");
    diff_ = command_->add_subcommand("diff", "what importing FILE would change: exit 0 nothing, 1 something, 2 error");
    diff_->add_option("FILE", options_.file, "a desired record, as export writes it or a part of it (\"-\": standard input)");
    explain_ = command_->add_subcommand("explain", "what the settings say for one user (or group), with the rule of each");
    explain_->add_option("NAME", options_.account, "the user's name (with --group, the group's)")->required();
    explain_->add_flag("--group", options_.group, "NAME is a group: what holds for its members through it");
}

int SettingsCommand::Run() {
    if (command_->get_subcommands().empty()) {
        std::string names;
        // Called without an argument, as above, get_subcommands gives those found on the command
        // line; with an empty filter it gives those registered. The list in the message therefore
        // follows the constructor without being kept by hand.
        for (const CLI::App* sub : command_->get_subcommands({}))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        std::cerr << "qiro-webapi settings: "
                  << (unknownSubcommand_.empty() ? std::string("give a subcommand")
                                                 : "\"" + unknownSubcommand_ + "\" is not a subcommand")
                  << " (" << names << ")\n";
        return kExitHostFailure;
    }
    // The two are equal when both are empty or both are filled, so this asks for exactly one of
    // them.
    if (options_.root.empty() == options_.url.empty()) {
        std::cerr << "qiro-webapi settings: give --root or --url\n";
        return kExitHostFailure;
    }
    if (set_->parsed() && options_.edits.empty()) {
        std::cerr << "qiro-webapi settings set: give at least one KEY=VALUE (for example sharing_default_limit=25)\n";
        return kExitHostFailure;
    }
    if (import_->parsed() && options_.file.empty()) {
        std::cerr << "qiro-webapi settings import: give the FILE to import (\"-\" for standard input)\n";
        return kExitHostFailure;
    }
    // Loaded before a transport is made, so a modules folder that cannot be used is reported
    // before any login. Over HTTP too the schema comes from the local modules folder, not from the
    // server.
    const qiro::host::Status loaded =
        LoadRecordSchema(options_.modules.empty() ? qiro::host::DefaultModulesFolder() : options_.modules);
    if (!loaded.Ok()) {
        std::cerr << "qiro-webapi settings: " << loaded.Message() << "\n";
        return kExitHostFailure;
    }
    std::unique_ptr<SettingsTransport> transport;
    if (!options_.root.empty()) {
        transport = std::make_unique<InProcessTransport>(
            options_.root, options_.user, options_.modules.empty() ? qiro::host::DefaultModulesFolder() : options_.modules);
    } else {
        qiro::host::Answer refusal;
        transport = HttpTransport::LogIn(options_.url, options_.user, options_.passwordFile, options_.caFile, &refusal);
        // No Runner exists yet, so the refusal is reported directly. It still follows --json and
        // gives the same exit status as any failed request.
        if (!transport) return ReportFailure(options_, refusal);
    }
    // The wrapper takes over the transport and gives back the one to use, so every call of the
    // subcommands below passes through it. A failed login has returned by now and does not reach
    // it.
    if (wrap_) transport = wrap_(std::move(transport));
    // Kept apart from the Runner because its exit status has a meaning of its own: 1 says that
    // something would change, not that the command failed.
    if (diff_->parsed()) return RunSettingsDiff(options_, *transport);
    Runner runner(options_, *transport);
    if (show_->parsed()) return runner.Show();
    if (set_->parsed()) return runner.Set();
    if (export_->parsed()) return runner.Export();
    if (history_->parsed()) return runner.History();
    if (restore_->parsed()) return runner.Restore();
    if (explain_->parsed()) return runner.Explain();
    // Import is what remains after the tests above. A new subcommand needs its own line before
    // this one, or it would run as an import.
    return runner.Import();
}

}  // namespace qiro::host::settings
