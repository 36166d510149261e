// The settings page's files and the accounts list, as the host serves them.
#include "host/http/accounts_endpoint.h"
#include "host/http/http_errors.h"
#include "tests/http/served_appliance.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>

namespace qirotest {
namespace {

struct PagePath {
    const char* path;
    long status;
    const char* contentType;  // for a 200
};

TEST(ServedPage, ServesOnlyThePageFolderWithItsTypesAndTheHostHeaders) {
    ServedAppliance served;
    Client client(served.Url());
    const PagePath paths[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/page/index.html", 200, "text/html; charset=utf-8"},
        {"/page/main.js", 200, "text/javascript; charset=utf-8"},
        {"/page/style.css", 200, "text/css; charset=utf-8"},
        {"/page/favicon.svg", 200, "image/svg+xml"},
        {"/page/", 404, nullptr},
        {"/page/missing.js", 404, nullptr},
        {"/page/.copied", 404, nullptr},                   // the build's stamp, a hidden file
        {"/page/main.js.map", 404, nullptr},               // two extensions
        {"/page/a%2fmain.js", 404, nullptr},               // an encoded separator
        {"/page/../bin/qiro-webapi", 400, nullptr},
        {"/page/%2e%2e/CMakeCache.txt", 400, nullptr},     // an encoded "..", decoded before routing
        {"/page/..%2fCMakeCache.txt", 400, nullptr},
        {"/pages/index.html", 404, nullptr},
        {"/index.html", 404, nullptr},
    };
    for (const PagePath& p : paths) {
        SCOPED_TRACE(p.path);
        Reply reply = client.Send("GET", p.path);
        EXPECT_EQ(p.status, reply.status) << reply.body.substr(0, 200);
        EXPECT_NE(std::string::npos, reply.headers["content-security-policy"].find("default-src 'self'"));
        EXPECT_EQ("nosniff", reply.headers["x-content-type-options"]);
        if (p.status == 200) {
            EXPECT_EQ(p.contentType, reply.headers["content-type"]);
            EXPECT_FALSE(reply.body.empty());
        } else {
            EXPECT_EQ(p.status == 404 ? qirohost::kHttpNoSuchPath : qirohost::kHttpMalformed,
                      reply.json["error"]["code"].asInt());
        }
    }
    EXPECT_NE(std::string::npos, client.Send("GET", "/").body.find("src=\"/page/main.js\""));
    Reply posted = client.Send("POST", "/page/main.js", "{}");
    EXPECT_EQ(405, posted.status);
    EXPECT_EQ("GET, HEAD", posted.headers["allow"]);
}

TEST(ServedAccounts, ListsIdsAndNamesForAnAdministratorOnly) {
    Json::Value state = ServedState();
    state["groups"] = ParseJson(R"([{"name": "administrators", "gid": 101, "members": ["admin"]},
                                    {"name": "staff", "gid": 102, "members": ["alice"]}])");
    ServedAppliance served({}, state);
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    Reply listed = admin.Send("GET", "/api/accounts", "", {"X-QIRO-Token: " + admin.Token()});
    EXPECT_EQ(200, listed.status);
    EXPECT_EQ(R"({"data":{"groups":[{"gid":101,"name":"administrators"},{"gid":102,"name":"staff"}],)"
              R"("users":[{"name":"admin","uid":1024},{"name":"alice","uid":1025},{"name":"bob","uid":1026}]},)"
              R"("success":true})",
              Text(listed.json));

    Client alice(served.Url());
    ASSERT_EQ(200, alice.LogIn("alice", "alice-pw").status);
    Client nobody(served.Url());
    struct Refused {
        const char* label;
        Client& client;
        std::vector<std::string> headers;
        long status;
        int code;
    };
    const Refused refusals[] = {
        {"not an administrator", alice, {"X-QIRO-Token: " + alice.Token()}, 403, qirohost::kHttpNotAdministrator},
        {"no token", admin, {}, 403, qirohost::kHttpBadToken},
        {"another session's token", admin, {"X-QIRO-Token: " + alice.Token()}, 403, qirohost::kHttpBadToken},
        {"not logged in", nobody, {}, 401, qirohost::kHttpNotLoggedIn},
    };
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.label);
        Reply reply = r.client.Send("GET", "/api/accounts", "", r.headers);
        EXPECT_EQ(r.status, reply.status);
        EXPECT_EQ(R"({"error":{"code":)" + std::to_string(r.code) + R"(},"success":false})", Text(reply.json));
    }
}

}  // namespace
}  // namespace qirotest
