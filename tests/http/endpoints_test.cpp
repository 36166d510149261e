// The endpoint rows: the router applies each row's auth rule before its handler runs, the
// OpenAPI document is the rows (each with its rule, body, answer and every refusal) and
// nothing else, and docs/http.md shows the same rows and codes.
#include "host/host_codes.h"
#include "host/host_errors.h"
#include "host/http/endpoints.h"
#include "host/http_errors.h"
#include "host/http/reference_tables.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qiro::test {
namespace {

using qiro::host::AuthRule;
using qiro::host::Endpoint;

// A path that the row matches: "1" for each "{name}" segment.
std::string PathOf(const Endpoint& row) {
    // The search restarts from the front after each replacement and ends because "1" holds no
    // brace: "/page/{name}" becomes "/page/1". Each "{" needs a "}" after it for the length passed
    // to replace to be right.
    std::string path = row.path;
    for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{'))
        path.replace(open, path.find('}', open) - open + 1, "1");
    return path;
}

// Said here again on purpose: the test holds the router to the rule, not to its own helper.
bool TokenExpected(AuthRule rule) { return rule != AuthRule::kNone && rule != AuthRule::kSession; }

// Compared as text with the re-printed JSON of a reply, so member order and the absence of spaces
// matter: "error" comes before "success", as JsonCpp sorts members by name.
std::string RefusalText(int code) { return R"({"error":{"code":)" + std::to_string(code) + R"(},"success":false})"; }

// Logs `client` in again when a row (a logout) ended its session.
void StayLoggedIn(Client& client, const std::string& user) {
    // The first pass of the calling loop comes through here too, since a new client has no
    // session. Later passes log in again only after a row has ended the session.
    if (client.Send("GET", "/api/session").status == 401) {
        ASSERT_EQ(200, client.LogIn(user, user + "-pw").status);
    }
}

TEST(EndpointRows, TheRouterAppliesEachRowsAuthRuleBeforeItsHandler) {
    ServedAppliance served;
    // Both clients live across all rows, so a row that ends a session affects the next one; that
    // is why the loop checks both logins before it sends anything.
    Client admin(served.Url()), alice(served.Url());
    for (const Endpoint& row : qiro::host::Endpoints()) {
        StayLoggedIn(admin, "admin");
        StayLoggedIn(alice, "alice");
        SCOPED_TRACE(std::string(row.method) + " " + row.path + " (" + qiro::host::AuthRuleName(row.auth) + ")");
        // An empty object is valid JSON, which is enough here: the checks below look at who was
        // let in, not at whether the handler liked the body.
        const std::string body = row.request.name ? "{}" : "";
        // A new client for each row, so no session gained from an earlier row can make the
        // anonymous request look logged in.
        Client nobody(served.Url());
        Reply anonymous = nobody.Send(row.method, PathOf(row), body);
        if (row.auth == AuthRule::kNone) {
            // An open row may refuse "{}" or the id "1" for its own reasons; what it must not do
            // is ask for a login.
            EXPECT_NE(401, anonymous.status) << anonymous.body;
        } else {
            EXPECT_EQ(401, anonymous.status);
            EXPECT_EQ(RefusalText(qiro::host::kHttpNotLoggedIn), Text(anonymous.json));
        }

        // The administrator is logged in and has the highest role, so the missing token is the one
        // thing left for the router to refuse.
        Reply tokenless = admin.Send(row.method, PathOf(row), body);
        if (TokenExpected(row.auth)) {
            EXPECT_EQ(403, tokenless.status);
            EXPECT_EQ(RefusalText(qiro::host::kHttpBadToken), Text(tokenless.json));
        } else {
            // Rows under kNone or kSession need no token. Other statuses, such as a 404 for an
            // unknown id, still pass, because they come after the auth rule.
            EXPECT_TRUE(tokenless.status != 401 && tokenless.status != 403) << tokenless.body;
        }

        // Alice sends her token, so a 403 here can come only from her role. The token is read anew
        // for each row because StayLoggedIn may just have started another session.
        Reply ordinary = alice.Send(row.method, PathOf(row), body, {"X-QIRO-Token: " + alice.Token()});
        // The path names user "1", not alice.
        if (row.auth == AuthRule::kAdministrator || row.auth == AuthRule::kSelfOrAdministrator) {
            EXPECT_EQ(403, ordinary.status);
            EXPECT_EQ(RefusalText(qiro::host::kHttpNotAdministrator), Text(ordinary.json));
        } else {
            EXPECT_TRUE(ordinary.status != 401 && ordinary.status != 403) << ordinary.body;
        }
    }
}

TEST(EndpointRows, ANamedSegmentMatchesOneNonEmptySegmentOnly) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    // Session and token are both supplied, so no refusal below can be about access; what remains
    // is how the path and method match.
    const std::vector<std::string> token = {"X-QIRO-Token: " + admin.Token()};
    struct Case {
        const char* method;
        const char* path;
        long status;
        int code;
        const char* allow;  // the Allow header of a 405
    };
    // Two kinds of 404 are told apart by code. The empty segments in "/api/history/" and
    // "/api/history//restore" match no row, while "/api/history/999" does match one and gets its
    // 404 from the lookup of entry 999. A path that matches under another method gives 405 with
    // the methods it does take.
    const Case cases[] = {
        {"GET", "/api/history/", 404, qiro::host::kHttpNoSuchPath, ""},
        {"GET", "/api/history//restore", 404, qiro::host::kHttpNoSuchPath, ""},
        {"GET", "/api/history/1/restore", 405, qiro::host::kHttpWrongMethod, "POST"},
        {"GET", "/api/history/1/restore-before", 405, qiro::host::kHttpWrongMethod, "POST"},
        {"POST", "/api/history/1", 405, qiro::host::kHttpWrongMethod, "GET, HEAD"},
        {"POST", "/api/history/1/restore/again", 404, qiro::host::kHttpNoSuchPath, ""},
        {"GET", "/page/a/b", 404, qiro::host::kHttpNoSuchPath, ""},
        {"GET", "/pages/index.html", 404, qiro::host::kHttpNoSuchPath, ""},
        {"GET", "/api/history/999", 404, qiro::host::kHostNoSuchHistoryEntry, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        Reply reply = admin.Send(c.method, c.path, "", token);
        EXPECT_EQ(c.status, reply.status);
        EXPECT_EQ(RefusalText(c.code), Text(reply.json));
        // For the 404 cases the expected text is empty, so an Allow value on anything but a 405
        // fails as well.
        EXPECT_EQ(c.allow, reply.headers["allow"]);
    }
}

TEST(EndpointRows, TheDocumentIsTheRowsWithTheirRulesBodiesAndRefusals) {
    ServedAppliance served;
    Client anyone(served.Url());
    const Json::Value document = anyone.Send("GET", "/api/openapi.json").json;
    const Json::Value& schemas = document["components"]["schemas"];
    size_t operations = 0;
    // The members under a path are its methods, so the size of each path object is its number of
    // operations.
    for (const std::string& path : document["paths"].getMemberNames()) operations += document["paths"][path].size();
    size_t gets = 0;
    for (const Endpoint& row : qiro::host::Endpoints()) gets += std::string(row.method) == "GET" ? 1 : 0;
    // With three rows of which two are GET, the document must hold 3 + 2 = 5 operations. The total
    // catches an operation that no row accounts for, which the loop over the rows below could not
    // see.
    EXPECT_EQ(qiro::host::Endpoints().size() + gets, operations) << "an operation for each row, HEAD beside each GET, and no other";

    for (const Endpoint& row : qiro::host::Endpoints()) {
        std::string method = row.method;
        // Works for capital letters only, which the rows' methods must therefore be: 'G' is 71,
        // and 71 - 65 + 97 gives 103, 'g'.
        for (char& c : method) c = static_cast<char>(c - 'A' + 'a');
        SCOPED_TRACE(method + " " + row.path);
        const Json::Value& operation = document["paths"][row.path][method];
        // Reading a missing member of a const Json::Value gives null and adds nothing, so a row
        // absent from the document stops here instead of failing every check below.
        ASSERT_TRUE(operation.isObject());
        EXPECT_EQ(row.operationId, operation["operationId"].asString());

        const Json::Value& security = operation["security"];
        EXPECT_EQ(row.auth == AuthRule::kNone ? 0u : 1u, security.size());
        // For an open row the list is empty and security[0] reads as null, which has no members.
        // Otherwise session and token sit in the same object, which in OpenAPI means that both are
        // required together.
        EXPECT_EQ(row.auth != AuthRule::kNone, security[0].isMember("session"));
        EXPECT_EQ(TokenExpected(row.auth), security[0].isMember("token"));

        EXPECT_EQ(row.request.name != nullptr, operation.isMember("requestBody"));
        if (row.request.name) {
            const std::string ref =
                operation["requestBody"]["content"]["application/json"]["schema"]["$ref"].asString();
            EXPECT_EQ(std::string("#/components/schemas/") + row.request.name, ref);
            EXPECT_TRUE(schemas.isMember(row.request.name));
        }
        if (row.answer.name) {
            EXPECT_TRUE(schemas.isMember(row.answer.name)) << row.answer.name;
        }

        std::set<std::string> documented;
        for (const std::string& status : operation["responses"].getMemberNames()) documented.insert(status);
        // Built from the row alone and compared as a set, so several codes with one status count
        // once, and both a missing and a surplus status fail.
        std::set<std::string> expected = {"200"};
        for (int status : qiro::host::RefusalStatuses(row)) expected.insert(std::to_string(status));
        if (row.notModified) expected.insert("304");
        expected.insert("431");  // the HTTP library's own
        EXPECT_EQ(expected, documented);
        // Each refusal names exactly the row's codes of its status.
        for (const qiro::host::HostCode& code : qiro::host::HostCodes()) {
            const std::vector<int> codes = qiro::host::RefusalCodes(row);
            const bool answered = std::find(codes.begin(), codes.end(), code.code) != codes.end();
            const std::string description =
                operation["responses"][std::to_string(code.httpStatus)]["description"].asString();
            // Checked in both directions: "9106 (" must appear if the row can answer 9106 and must
            // not if it cannot. A status the row does not document reads as an empty description,
            // which passes only for codes the row does not answer.
            EXPECT_EQ(answered, description.find(std::to_string(code.code) + " (") != std::string::npos)
                << code.code << ": " << description;
        }
        // The loop above walks the table of host codes, so a code in the row that the table lacks
        // would go unnoticed without this check.
        for (int code : row.codes) EXPECT_NE(nullptr, qiro::host::FindHostCode(code)) << code;
        // What every row of its kind must document, whatever its own list says.
        EXPECT_TRUE(documented.count("405"));
        EXPECT_TRUE(operation["responses"]["405"]["headers"].isMember("Allow"));
        EXPECT_NE(std::string::npos, operation["responses"]["405"]["description"].asString().find("9106"));
        // These lines are implications written as "not A, or B": a row without a request body
        // passes at once, one with a body must document both 413 and 400.
        EXPECT_TRUE(!row.request.name || (documented.count("413") && documented.count("400")));
        EXPECT_TRUE(row.auth == AuthRule::kNone || documented.count("401"));
        EXPECT_TRUE(!TokenExpected(row.auth) || documented.count("403"));
    }
    EXPECT_TRUE(document["paths"]["/api/session"]["post"]["responses"].isMember("413"));
    EXPECT_TRUE(document["paths"]["/page/{name}"]["get"]["parameters"].isArray());
}

// The text between the line `<!-- NAME -->` and the next `<!-- end -->` line.
std::string GeneratedSection(const std::string& text, const std::string& name) {
    // The newline belongs to the marker, so "<!-- endpoints -->\nrow\n<!-- end -->" yields
    // "row\n", with the last line's newline kept.
    const std::string open = "<!-- " + name + " -->\n";
    const size_t start = text.find(open);
    // A missing or unclosed section comes back as a message in place of the text, so the failed
    // comparison in the test shows the reason.
    if (start == std::string::npos) return "(no section " + name + ")";
    const size_t end = text.find("<!-- end -->", start);
    if (end == std::string::npos) return "(section " + name + " not closed)";
    return text.substr(start + open.size(), end - start - open.size());
}

TEST(EndpointRows, TheHttpReferenceShowsTheRowsAndTheHostCodes) {
    const std::string docs = ReadFile(std::string(QIRO_SOURCE_DIR) + "/docs/http.md");
    ASSERT_FALSE(docs.empty());
    // The match is exact, down to spaces and the last newline. After a change to the rows, paste
    // the table from the failure message between the markers.
    EXPECT_EQ(qiro::host::EndpointReferenceTable(), GeneratedSection(docs, "endpoints"))
        << "docs/http.md's endpoint table is not the rows'; between its markers it should read:\n"
        << qiro::host::EndpointReferenceTable();
    EXPECT_EQ(qiro::host::HostCodeReferenceTable(), GeneratedSection(docs, "host codes"))
        << "docs/http.md's table of host codes is not the table's; between its markers it should read:\n"
        << qiro::host::HostCodeReferenceTable();
}

}  // namespace
}  // namespace qiro::test
