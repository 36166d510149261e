/*
 * Explains what the settings mean for one user or group. ExplainSettings looks the name up in the
 * directory, reads the record through the modules, adds the names of the ids chosen in it and has
 * the finished view put into sentences. A name that is not found ends in a refusal with close
 * names; a failed directory lookup or record read ends the work with that failure.
 */
#include "host/settings_view/settings_explain.h"

#include "host/host_errors.h"
#include "host/settings/settings_transport.h"
#include "host/settings_view/close_names.h"
#include "host/settings_view/settings_view.h"

namespace qiro::host {

namespace {

const char* KindWord(ViewKind kind) { return kind == ViewKind::kUser ? "user" : "group"; }

Answer Unknown(UserDirectory& directory, ViewKind kind, const std::string& name) {
    const Result<std::vector<std::string>> names =
        kind == ViewKind::kUser ? directory.UserNames() : directory.GroupNames();
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    entry["did_you_mean"] = Json::Value(Json::arrayValue);
    std::string message = std::string("the appliance has no ") + KindWord(kind) + " \"" + name + "\"";
    // When the names cannot be listed the refusal still goes out, with "did_you_mean" empty.
    if (names.Ok()) {
        const std::vector<std::string> close = CloseNames(name, names.Value());
        for (size_t i = 0; i < close.size(); ++i) {
            entry["did_you_mean"].append(close[i]);
            // Three close names a, b and c read "; did you mean a, b or c?".
            message += (i == 0 ? "; did you mean " : i + 1 == close.size() ? " or " : ", ") + close[i];
        }
        if (!close.empty()) message += "?";
    }
    // The one refusal shape: each named thing with the words that say what is wrong with it.
    entry["message"] = message;
    Answer answer = HostAnswer(kHostNoSuchAccount, message);
    answer.data = Json::Value(Json::arrayValue);
    answer.data.append(entry);
    return answer;
}

// The request carries `asker` as its user, not the account being explained.
Answer ReadRecord(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& asker) {
    Request get;
    get.api = qiro::host::settings::kSettingsApi;
    get.version = qiro::host::settings::kSettingsVersion;
    get.method = "get";
    get.user = asker;
    return RunRequest(modules, get);
}

// Needs the view complete, "chosen" included, since the sentences are made from what it holds at
// this moment.
Answer Explained(Json::Value view) {
    view["sentences"] = Json::Value(Json::arrayValue);
    for (const std::string& sentence : ViewSentences(view)) view["sentences"].append(sentence);
    Answer answer;
    answer.data = std::move(view);
    return answer;
}

}  // namespace

Answer ExplainSettings(const std::vector<std::unique_ptr<LoadedModule>>& modules, UserDirectory& directory,
                       ViewKind kind, const std::string& name, const std::string& asker) {
    std::optional<DirectoryUser> user;
    std::optional<NamedGroup> group;
    if (kind == ViewKind::kUser) {
        Result<std::optional<DirectoryUser>> found = directory.FindUser(name);
        if (!found.Ok()) return HostAnswer(kHostApplianceUnusable, found.Message());
        user = found.Value();
    } else {
        Result<std::optional<NamedGroup>> found = directory.FindGroup(name);
        if (!found.Ok()) return HostAnswer(kHostApplianceUnusable, found.Message());
        group = found.Value();
    }
    // Past this line exactly one of the two is set, which is what makes `*group` valid below when
    // `user` is empty.
    if (!user && !group) return Unknown(directory, kind, name);
    const Answer record = ReadRecord(modules, asker);
    // A failed answer is handed on as it came, code and all; the type check keeps the steps below
    // from reading members of something that is no object.
    if (record.hostError || record.code != 0 || !record.data.isObject()) return record;
    std::vector<unsigned int> uids, gids;
    ChosenIds(record.data, &uids, &gids);
    const Result<IdNames> chosen = directory.NamesOfIds(uids, gids);
    if (!chosen.Ok()) return HostAnswer(kHostApplianceUnusable, chosen.Message());
    const bool userHome = directory.UserHomeRunning();
    Json::Value view = user ? ViewForUser(record.data, *user, userHome) : ViewForGroup(record.data, *group, userHome);
    view["chosen"] = ChosenNames(chosen.Value());
    return Explained(std::move(view));
}

}  // namespace qiro::host
