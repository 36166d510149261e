/*
 * Answers with the user and group lists of the account database, cut down to id and name.
 * ListAccounts reads both lists through the seam, then IdsAndNames copies the two fields of each
 * entry, so a field added to the database stays out of the answer.
 */
#include "host/http/accounts_endpoint.h"

#include "host/seams/accounts.h"
#include "host/http_errors.h"
#include "host/http/responses.h"

namespace qiro::host {

namespace {

// Each entry's id under `idKey` and its name; nothing else of the database leaves the host.
bool IdsAndNames(const Json::Value& entries, const char* idKey, Json::Value* out) {
    if (!entries.isArray()) return false;
    *out = Json::Value(Json::arrayValue);
    for (const Json::Value& entry : entries) {
        Json::Value account(Json::objectValue);
        // A const lookup of a missing key gives null, so such an entry stays listed with a null
        // id.
        account[idKey] = entry[idKey];
        account["name"] = entry["name"];
        out->append(account);
    }
    return true;
}

}  // namespace

HttpAnswer ListAccounts(const HttpRequest&, ServerContext& context) {
    Json::Value document(Json::objectValue);
    document["success"] = true;
    Json::Value users, groups;
    if (!seams::ListAccounts(context.root, &users, &groups).Ok() ||
        !IdsAndNames(users, "uid", &document["data"]["users"]) ||
        !IdsAndNames(groups, "gid", &document["data"]["groups"]))
        return HostRefusal(kHttpServerFailure);
    return JsonAnswer(200, document);
}

}  // namespace qiro::host
