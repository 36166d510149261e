/*
 * Turns a PATCH body into planned "set" calls. The body is parsed and split into expected values
 * and edits, then the accounts and the record schema are made ready. A planner over all of these
 * goes to RunPlannedSets, so a malformed body is refused before any planning starts.
 */
#include "host/http/settings_patch_endpoint.h"

#include "host/seams/accounts.h"
#include "host/history/recorded_set.h"
#include "host/host_errors.h"
#include "host/http_errors.h"
#include "host/http/recorded_answers.h"
#include "host/http/request_body.h"
#include "host/http/responses.h"
#include "host/settings/accounts.h"
#include "host/settings/record_schema.h"
#include "host/settings/settings_patch.h"

namespace qiro::host {

namespace {

using qiro::host::settings::Accounts;

bool ReadAccounts(const std::string& root, Accounts* accounts) {
    Json::Value state(Json::objectValue);
    // Two references into one object are filled by one call. That works because jsoncpp keeps
    // members in a map: adding "groups" does not move "users". On failure `accounts` is left as it
    // was.
    if (!seams::ListAccounts(root, &state["users"], &state["groups"]).Ok()) return false;
    *accounts = Accounts::FromState(state);
    return true;
}

}  // namespace

HttpAnswer PatchSettings(const HttpRequest& request, ServerContext& context) {
    Json::Value whole;
    std::string fault;
    if (!ParseJsonBody(request.body, &whole, &fault) || !whole.isObject())
        return HostRefusal(kHttpMalformed, BodyFault(fault));
    Json::Value expect(Json::objectValue), body, formProblems(Json::arrayValue);
    if (!qiro::host::settings::SplitPatchBody(whole, &expect, &body, &formProblems)) {
        Answer refused = HostAnswer(kHostParameterRefused, "");
        refused.data = formProblems;
        return RecordedSetAnswer(RecordedSet{refused, {}, {}, {}, 0}, request.user);
    }
    Accounts accounts;
    if (!ReadAccounts(context.root, &accounts)) return HostRefusal(kHttpServerFailure);
    // The keys, their values and bounds are those of the served module's description.
    if (!qiro::host::settings::EnsureRecordSchema(*context.modules).Ok()) return HostRefusal(kHttpServerFailure);

    // Captures the locals by reference, so it may run only while this call does.
    const SetPlanner overlay = [&](const Json::Value& before, std::vector<Json::Value>* sets, Answer* refused) {
        return qiro::host::settings::PlanPatch(before, expect, body, accounts, sets, refused);
    };
    std::string tag;
    // With nothing to compare, RunPlannedSets gets null rather than an empty tag.
    const bool checked = IfMatchTag(request, &tag);
    RecordedSet outcome = RunPlannedSets(*context.modules, request.user, SetContextOf(request, context),
                                         checked ? &tag : nullptr, overlay);
    // A host error or a module's non-zero code keeps the data it came with; only a success has it
    // replaced.
    if (outcome.answer.hostError || outcome.answer.code != 0) return RecordedSetAnswer(outcome, request.user);
    // Success answers the record as it now is, so the client need not read it again.
    outcome.answer.data = outcome.after;
    return RecordedSetAnswer(outcome, request.user);
}

}  // namespace qiro::host
