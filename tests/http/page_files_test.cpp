// The settings page's files and the accounts list, as the host serves them.
#include "host/http/accounts_endpoint.h"
#include "host/http_errors.h"
#include "host/http/page_caching.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qiro::test {
namespace {

// Drives a running host over HTTP and checks what a browser gets from it: the page's files, their
// compression and cache headers, and the list of accounts. The served tests start their own
// appliance and reach it through a client, so one test's logins and state do not carry into the
// next. The header-parsing test calls the host's functions directly, without a server. Most checks
// walk a table of cases, with the path, header or label attached to a failure so that it names its
// row.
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
    // The 400 rows need their dots and escapes to reach the host unresolved, so the client has to
    // send the path exactly as the table spells it.
    for (const PagePath& p : paths) {
        SCOPED_TRACE(p.path);
        Reply reply = client.Send("GET", p.path);
        EXPECT_EQ(p.status, reply.status) << reply.body.substr(0, 200);
        EXPECT_NE(std::string::npos, reply.headers["content-security-policy"].find("default-src 'self'"));
        EXPECT_EQ("nosniff", reply.headers["x-content-type-options"]);
        // The content type is compared for a 200 alone, because the other rows hold a null pointer
        // there, which must not be compared with a string.
        if (p.status == 200) {
            EXPECT_EQ(p.contentType, reply.headers["content-type"]);
            EXPECT_FALSE(reply.body.empty());
        } else {
            // Any refusal other than 404 is expected to carry the malformed code, which fits the
            // table's 400 rows. A row with another status needs this choice extended.
            EXPECT_EQ(p.status == 404 ? qiro::host::kHttpNoSuchPath : qiro::host::kHttpMalformed,
                      reply.json["error"]["code"].asInt());
        }
    }
    // The script is named by its full path because the same page answers at "/" and at
    // "/page/index.html"; a relative "main.js" would resolve to "/main.js" from the first.
    EXPECT_NE(std::string::npos, client.Send("GET", "/").body.find("src=\"/page/main.js\""));
    // A file that exists, asked for with the wrong method, gives 405 and the methods it takes, not
    // the 404 of an unknown path.
    Reply posted = client.Send("POST", "/page/main.js", "{}");
    EXPECT_EQ(405, posted.status);
    EXPECT_EQ("GET, HEAD", posted.headers["allow"]);
}

TEST(PageCaching, ReadsAcceptEncodingAndIfNoneMatchAsHttpDoes) {
    // Names match without regard to case and as whole words, so "GZIP" counts and "gzipped" does
    // not. A weight of zero in either spelling refuses gzip, while 0.5 accepts it even beside a
    // preferred br.
    const struct {
        const char* header;
        bool gzip;
    } encodings[] = {
        {"gzip", true}, {"gzip, deflate, br", true}, {"br;q=1.0, GZIP;q=0.5", true}, {"*", true},
        {"x-gzip", true}, {"gzip;q=0", false}, {"gzip; q=0.000", false}, {"deflate, br", false},
        {"", false}, {"gzipped", false}, {"identity", false},
    };
    for (const auto& e : encodings) EXPECT_EQ(e.gzip, qiro::host::AcceptsGzip(e.header)) << e.header;

    const std::string tag = qiro::host::ContentEntityTag("body");
    EXPECT_EQ('"', tag.front());
    EXPECT_EQ('"', tag.back());
    // The two bodies have the same length and differ in one letter's case, so a tag made from the
    // length alone would fail here.
    EXPECT_NE(tag, qiro::host::ContentEntityTag("bodY"));
    // An empty body and a single zero byte must differ, so the tag may not stop at a zero byte.
    // The string is built by count because the literal "\0" would convert to an empty string.
    EXPECT_NE(qiro::host::ContentEntityTag(""), qiro::host::ContentEntityTag(std::string(1, '\0')));
    // The quotes belong to the tag: the last row strips them and must not match. A weak "W/" form,
    // a list that contains the tag and a star do match.
    const struct {
        std::string header;
        bool matches;
    } matches[] = {
        {tag, true}, {"W/" + tag, true}, {"\"other\", " + tag, true}, {"*", true},
        {"\"other\"", false}, {"", false}, {tag.substr(1, tag.size() - 2), false},
    };
    for (const auto& m : matches) EXPECT_EQ(m.matches, qiro::host::MatchesEntityTag(m.header, tag)) << m.header;
}

TEST(ServedPage, SendsPageFilesCompressedWithAValidatorAndKeepsTheApiUncached) {
    ServedAppliance served;
    Client client(served.Url());
    for (const char* path : {"/", "/page/main.js", "/page/style.css"}) {
        SCOPED_TRACE(path);
        Reply plain = client.Send("GET", path);
        ASSERT_EQ(200, plain.status);
        EXPECT_EQ("", plain.headers["content-encoding"]);
        // The plain answer needs Vary as well; without it a cache could hand the stored plain copy
        // to a client with other encodings, or the reverse.
        EXPECT_EQ("Accept-Encoding", plain.headers["vary"]);
        // In HTTP "no-cache" lets a browser keep the copy but makes it ask again before use, which
        // is what brings the tag into play.
        EXPECT_EQ("no-cache", plain.headers["cache-control"]);
        EXPECT_EQ("nosniff", plain.headers["x-content-type-options"]);

        Reply packed = client.Send("GET", path, "", {"Accept-Encoding: gzip, br"});
        ASSERT_EQ(200, packed.status);
        EXPECT_EQ("gzip", packed.headers["content-encoding"]);
        EXPECT_EQ("Accept-Encoding", packed.headers["vary"]);
        // The byte count is of the body as transferred, while the body text is already decoded, so
        // the first shrinks and the second stays equal.
        EXPECT_LT(packed.bodyBytes, plain.bodyBytes);
        EXPECT_EQ(plain.body, packed.body) << "decoded by the client, the same file";
        EXPECT_NE(plain.headers["etag"], packed.headers["etag"]);

        // A browser that holds a copy asks with its tag: 304 and no body; a stale tag gets the file.
        Reply kept = client.Send("GET", path, "", {"Accept-Encoding: gzip", "If-None-Match: " + packed.headers["etag"]});
        EXPECT_EQ(304, kept.status);
        EXPECT_EQ("", kept.body);
        EXPECT_EQ(packed.headers["etag"], kept.headers["etag"]);
        // Asked for without Accept-Encoding, so the full answer can be compared with the plain
        // body.
        Reply stale = client.Send("GET", path, "", {"If-None-Match: \"0-0\""});
        EXPECT_EQ(200, stale.status);
        EXPECT_EQ(plain.body, stale.body);
        // The plain copy's tag does not validate the gzip copy.
        EXPECT_EQ(200, client.Send("GET", path, "", {"Accept-Encoding: gzip", "If-None-Match: " + plain.headers["etag"]}).status);
    }
    // A missing file stays 404, and the API's answers are never kept.
    EXPECT_EQ(404, client.Send("GET", "/page/missing.js", "", {"Accept-Encoding: gzip"}).status);
    // This client has not logged in, so the headers must hold whatever status comes back.
    for (const char* path : {"/api/session", "/api/openapi.json"}) {
        Reply api = client.Send("GET", path, "", {"Accept-Encoding: gzip"});
        EXPECT_EQ("no-store", api.headers["cache-control"]) << path;
        EXPECT_EQ("", api.headers["etag"]) << path;
    }
    // Nor compressed: an answer that holds a secret (the login's token) gives BREACH nothing to measure.
    Reply login = client.Send("POST", "/api/session", R"({"user": "admin", "password": "admin-pw"})",
                              {"Accept-Encoding: gzip"});
    EXPECT_EQ(200, login.status);
    EXPECT_EQ("", login.headers["content-encoding"]);
}

TEST(ServedAccounts, ListsIdsAndNamesForAnAdministratorOnly) {
    Json::Value state = ServedState();
    // Replaces the groups of the default state, making admin an administrator and leaving alice
    // outside that group.
    state["groups"] = ParseJson(R"([{"name": "administrators", "gid": 101, "members": ["admin"]},
                                    {"name": "staff", "gid": 102, "members": ["alice"]}])");
    ServedAppliance served({}, state);
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    Reply listed = admin.Send("GET", "/api/accounts", "", {"X-QIRO-Token: " + admin.Token()});
    EXPECT_EQ(200, listed.status);
    // The whole answer is compared as text, so an added field fails the test. The groups' members,
    // present in the state, must not appear.
    EXPECT_EQ(R"({"data":{"groups":[{"gid":101,"name":"administrators"},{"gid":102,"name":"staff"}],)"
              R"("users":[{"name":"admin","uid":1024},{"name":"alice","uid":1025},{"name":"bob","uid":1026}]},)"
              R"("success":true})",
              Text(listed.json));

    Client alice(served.Url());
    ASSERT_EQ(200, alice.LogIn("alice", "alice-pw").status);
    Client nobody(served.Url());
    struct Refused {
        const char* label;
        // A reference, so that rows share sessions already logged in; the clients have to outlive
        // the table.
        Client& client;
        std::vector<std::string> headers;
        long status;
        int code;
    };
    // The rows also fix the order of the checks: with no session the answer is 401 although the
    // token is missing too, and alice's valid token gets her as far as the administrator check. A
    // token counts for its own session alone.
    const Refused refusals[] = {
        {"not an administrator", alice, {"X-QIRO-Token: " + alice.Token()}, 403, qiro::host::kHttpNotAdministrator},
        {"no token", admin, {}, 403, qiro::host::kHttpBadToken},
        {"another session's token", admin, {"X-QIRO-Token: " + alice.Token()}, 403, qiro::host::kHttpBadToken},
        {"not logged in", nobody, {}, 401, qiro::host::kHttpNotLoggedIn},
    };
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.label);
        Reply reply = r.client.Send("GET", "/api/accounts", "", r.headers);
        EXPECT_EQ(r.status, reply.status);
        EXPECT_EQ(R"({"error":{"code":)" + std::to_string(r.code) + R"(},"success":false})", Text(reply.json));
    }
}

}  // namespace
}  // namespace qiro::test
