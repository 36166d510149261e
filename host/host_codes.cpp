/*
 * Holds a fixed table that ties each host error code to an HTTP status, a command exit status and
 * a sentence, and answers lookups in it. HostCodes hands out the whole table, FindHostCode picks
 * one row by its code, and HttpStatusOf goes through FindHostCode and keeps just the status.
 * Nothing here changes the table once it is built, so lookups need no lock. The two statuses are
 * set separately in a row: 9002 and 9006 both give HTTP 500, yet name different exit constants.
 */
#include "host/host_codes.h"

#include "host/answer_output.h"
#include "host/host_errors.h"
#include "host/http_errors.h"

namespace qiro::host {

namespace {

// To add a code: its enumerator in host_errors.h or http/http_errors.h, and one row here, in
// code order (a test holds the order, and every code the sources answer to this table).
const std::vector<HostCode> kHostCodes = {
    {kHostUsage, 400, kExitHostFailure, "The command line or the request could not be understood."},
    {kHostNoModule, 500, kExitHostFailure, "No loadable module is in the modules folder."},
    {kHostNoSuchApi, 404, kExitHostFailure, "No loaded module serves this API."},
    {kHostNoSuchVersion, 404, kExitHostFailure, "The API is served, but not in this version."},
    {kHostNoSuchMethod, 404, kExitHostFailure, "The API and version are served, but not this method."},
    {kHostModuleException, 500, kExitErrorAnswer,
     "The module failed with an exception; what it wrote before the failure stays written."},
    {kHostNoAnswer, 500, kExitErrorAnswer, "The module returned without an answer."},
    {kHostApplianceUnusable, 500, kExitHostFailure, "The appliance's fault plan or root folder cannot be used."},
    {kHostParameterRefused, 400, kExitHostFailure,
     "A parameter has a JSON type that the method does not take; \"errors\" names each, and nothing was written."},
    {kHostSettingsChanged, 412, kExitHostFailure,
     "The settings changed since they were read (the tag in If-Match, or a key whose value the change "
     "expected); read them again, then change them."},
    {kHostHistoryUnusable, 500, kExitHostFailure, "The settings history or its lock cannot be used."},
    {kHostNoSuchHistoryEntry, 404, kExitHostFailure, "The settings history holds no entry of that id."},
    {kHostHistoryUnwritable, 503, kExitHistoryUnwritable,
     "The change was refused: its entry cannot be written to the settings history (the message says why and where); "
     "reading the settings still works."},
    {kHostChangeRolledBack, 500, kExitErrorAnswer,
     "The change stopped before it was answered (the process ended); when found, what it had stored was put back."},
    {kHostNoSuchAccount, 404, kExitHostFailure,
     "The appliance has no user or group of that name; \"errors\" names the close ones."},
    {kHttpMalformed, 400, kExitHostFailure,
     "The host could not read the request: its body or path, or a field of the wrong type."},
    {kHttpNotLoggedIn, 401, kExitHostFailure, "There is no session: it has expired or ended, or none was started."},
    {kHttpLoginRefused, 401, kExitHostFailure, "The login was refused: wrong user or password."},
    {kHttpBadToken, 403, kExitHostFailure, "The X-QIRO-Token header is missing or not the session's."},
    {kHttpNoSuchPath, 404, kExitHostFailure, "The host has no endpoint at this path."},
    {kHttpWrongMethod, 405, kExitHostFailure,
     "The endpoint does not take this HTTP method; the Allow header names those it takes."},
    {kHttpBodyTooLarge, 413, kExitHostFailure, "The request's body is over the server's body limit."},
    {kHttpTooManyLogins, 429, kExitHostFailure,
     "Too many failed logins from this address, for this user from it, or for this user from new addresses: "
     "wait, then try again."},
    {kHttpServerFailure, 500, kExitHostFailure,
     "The host's session store or user database cannot be used; a login it cannot count is refused."},
    {kHttpNotAdministrator, 403, kExitHostFailure,
     "Only members of the administrators group may use this endpoint."},
    {kHttpForeignOrigin, 403, kExitHostFailure, "The request changes state but its Origin is not this server's."},
    {kHttpUnknownHost, 421, kExitHostFailure,
     "The Host header names neither an IP address, localhost nor a name this server was given."},
    {kHttpNotJson, 415, kExitHostFailure, "The request's body is not Content-Type: application/json."},
    {kHttpBadFraming, 400, kExitHostFailure,
     "The request's framing is not clear (its body's length or coding, or its Host); the connection is closed."},
    {kHttpBodyTooSlow, 408, kExitHostFailure,
     "The request's body did not arrive within its deadline (the head's timeout and 1 s more per 64 KiB); the connection is closed."},
    {kHttpBusy, 503, kExitHostFailure,
     "The worker's password checks are all taken; try again after the Retry-After seconds."},
};

}  // namespace

// The reference is to the one table, not a copy, so rows and pointers to them stay valid until the
// program's statics are destroyed. The vector is filled during static initialization: a static
// object of another source file must not read it in its constructor, as the order between files is
// not fixed.
const std::vector<HostCode>& HostCodes() { return kHostCodes; }

// Scans from the first row and stops at the first match, so a repeated code would hide its later
// row; the search itself does not rely on the sort order. For 9010 it passes the rows 9001 to 9009
// and returns the one with status 412. The pointer leads into the table: the caller does not own
// it and must test it for null.
const HostCode* FindHostCode(int code) {
    // The loop variable must stay a reference: with a copied row, the address returned would be
    // that of a variable already gone.
    for (const HostCode& row : kHostCodes)
        if (row.code == code) return &row;
    return nullptr;
}

// 9013 finds its row and gives 503; 9015 gives 404. The fallback spares callers a null test, but a
// 500 from here does not tell an unknown code from a listed one such as 9007; FindHostCode does.
int HttpStatusOf(int code) {
    const HostCode* row = FindHostCode(code);
    return row ? row->httpStatus : 500;
}

}  // namespace qiro::host
