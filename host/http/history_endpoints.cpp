/*
 * Answers pages of the settings history, shows one entry, and restores the settings to a record
 * that an entry holds. FindEntry turns the path into an entry for showing and for both restores,
 * or prepares the refusal to send. Restore then describes the change as a planner and leaves
 * running it to RunPlannedSets, so a restore goes through the recorded path with its If-Match tag.
 * Numbers from the path and the query pass through PositiveNumber first.
 */
#include "host/http/history_endpoints.h"

#include "host/history/history_json.h"
#include "host/history/history_page.h"
#include "host/history/kept_history.h"
#include "host/history/recorded_set.h"
#include "host/http/recorded_answers.h"
#include "host/settings/settings_state.h"
#include "host/host_errors.h"
#include "host/http_errors.h"
#include "host/http/responses.h"

#include <cstdlib>

namespace qiro::host {

namespace {

// FindEntry cuts the id out between this prefix and one of the suffixes: "/api/history/42/restore"
// leaves "42".
constexpr const char* kEntryPrefix = "/api/history/";
constexpr const char* kRestoreSuffix = "/restore";
constexpr const char* kRestoreBeforeSuffix = "/restore-before";

// Digits only, from 1 up to `high`; false for anything else.
bool PositiveNumber(const std::string& text, long long high, long long* out) {
    // Eighteen digits fit in a long long, so strtoll below cannot overflow.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::strtoll(text.c_str(), nullptr, 10);
    return *out >= 1 && *out <= high;
}

}  // namespace

HttpAnswer ListHistory(const HttpRequest& request, ServerContext& context) {
    // PositiveNumber refuses 0, so `before` is 0 at List only when the query does not name it.
    long long before = 0, count = kDefaultHistoryPage;
    const auto beforeArg = request.query.find("before");
    const auto countArg = request.query.find("count");
    if ((beforeArg != request.query.end() && !PositiveNumber(beforeArg->second, 1LL << 53, &before)) ||
        (countArg != request.query.end() && !PositiveNumber(countArg->second, kLargestHistoryPage, &count)))
        return HostRefusal(kHttpMalformed);
    // One more than asked tells whether a further page exists.
    Result<std::vector<HistoryEntry>> listed = context.history->List(before, static_cast<int>(count) + 1);
    if (!listed.Ok()) return HostRefusal(listed.GetStatus().Code());
    std::vector<HistoryEntry>& entries = listed.Value();
    Json::Value document(Json::objectValue);
    document["success"] = true;
    Json::Value& data = document["data"];
    data["entries"] = Json::Value(Json::arrayValue);
    // With a count of 50, List is asked for 51. If 51 come back, the extra one is dropped and
    // "next" is the id of the 50th, the last one shown, since `before` asks for entries older than
    // its id.
    const bool more = entries.size() > static_cast<size_t>(count);
    if (more) entries.pop_back();
    for (const HistoryEntry& entry : entries) data["entries"].append(HistoryEntryJson(entry, false));
    data["next"] = more ? Json::Value(Json::Int64(entries.back().id)) : Json::Value();
    return JsonAnswer(200, document);
}

// The entry that the path names after kEntryPrefix (with `suffix` after the id); false with
// `refusal` set when there is none.
bool FindEntry(const HttpRequest& request, const ServerContext& context, const std::string& suffix,
               HistoryEntry* entry, HttpAnswer* refusal) {
    // The prefix is cut by length without being compared, so the path must already have been
    // matched to one of these endpoints.
    std::string idText = request.path.substr(std::string(kEntryPrefix).size());
    if (!suffix.empty()) {
        // The `<=` also refuses a suffix with no id in front of it.
        if (idText.size() <= suffix.size() || idText.compare(idText.size() - suffix.size(), suffix.size(), suffix) != 0) {
            *refusal = HostRefusal(kHttpNoSuchPath);
            return false;
        }
        idText.resize(idText.size() - suffix.size());
    }
    long long id = 0;
    // An id that is not a number is answered like an unknown entry, not as a malformed request.
    if (!PositiveNumber(idText, 1LL << 53, &id)) {
        *refusal = HostRefusal(kHostNoSuchHistoryEntry);
        return false;
    }
    // Two different failures: a Result that is not Ok passes on the history's own code, while an
    // empty optional means that no entry has this id.
    const Result<std::optional<HistoryEntry>> found = context.history->Find(id);
    if (!found.Ok()) {
        *refusal = HostRefusal(found.GetStatus().Code());
        return false;
    }
    if (!found.Value()) {
        *refusal = HostRefusal(kHostNoSuchHistoryEntry);
        return false;
    }
    *entry = *found.Value();
    return true;
}

HttpAnswer ShowHistoryEntry(const HttpRequest& request, ServerContext& context) {
    HttpAnswer refusal;
    HistoryEntry entry;
    if (!FindEntry(request, context, "", &entry, &refusal)) return refusal;
    Json::Value document(Json::objectValue);
    document["success"] = true;
    document["data"] = HistoryEntryJson(entry, true);
    return JsonAnswer(200, document);
}

namespace {

// Makes the settings the record `before` or after the entry the path names, as one change.
HttpAnswer Restore(const HttpRequest& request, ServerContext& context, bool before) {
    HttpAnswer refusal;
    HistoryEntry entry;
    if (!FindEntry(request, context, before ? kRestoreBeforeSuffix : kRestoreSuffix, &entry, &refusal)) return refusal;
    // `target` refers into `entry`, and the planner below captures that reference, so `entry` has
    // to outlive the call of RunPlannedSets.
    const Json::Value& target = before ? entry.before : entry.after;
    // An entry may lack an object on the side asked for; there is then nothing to restore, and the
    // answer is that of a missing entry.
    if (!target.isObject()) return HostRefusal(kHostNoSuchHistoryEntry);
    // The record's keys and lists are those of the served module's description.
    if (!qiro::host::settings::EnsureRecordSchema(*context.modules).Ok()) return HostRefusal(kHttpServerFailure);
    // The plan is worked out from the record `now` that the planner is handed, not from one read
    // earlier in this function, so it fits the settings it is applied to.
    const SetPlanner toTarget = [&target](const Json::Value& now, std::vector<Json::Value>* sets, Answer*) {
        *sets = qiro::host::settings::PlanSets(qiro::host::settings::StateFromRecord(now), qiro::host::settings::StateFromRecord(target));
        return true;
    };
    std::string tag;
    const bool checked = IfMatchTag(request, &tag);
    SetContext change = SetContextOf(request, context);
    // These two mark the change as a restore, and say of which entry and to which side of it.
    change.restoreOf = entry.id;
    change.restoreBefore = before;
    RecordedSet outcome = RunPlannedSets(*context.modules, request.user, change, checked ? &tag : nullptr, toTarget);
    // On success the answer carries the record after the change in place of what the sets
    // themselves answered.
    if (!outcome.answer.hostError && outcome.answer.code == 0) outcome.answer.data = outcome.after;
    return RecordedSetAnswer(outcome, request.user);
}

}  // namespace

HttpAnswer RestoreHistoryEntry(const HttpRequest& request, ServerContext& context) {
    return Restore(request, context, false);
}

HttpAnswer RestoreBeforeHistoryEntry(const HttpRequest& request, ServerContext& context) {
    return Restore(request, context, true);
}

}  // namespace qiro::host
