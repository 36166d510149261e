// What the server promises at its edge beyond the endpoints' own answers: sessions ended on
// the server, a body refused by its declared length alone, page files that cannot hold a
// worker or reach a sub-folder, HEAD, the security headers on every kind of answer, and the
// shortest password `passwd` sets.
#include "appliance/standin.h"
#include "host/http/endpoints.h"
#include "host/http_errors.h"
#include "host/http/serve_options.h"
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace qiro::test {
namespace {

// Two clients hold the same cookie and token, so what the second one gets after the first acts
// shows what the server itself still accepts, whatever the first client did with its own cookie.
TEST(ServedEdge, LogoutAndANewLoginEndTheSessionOnTheServerNotOnlyItsCookie) {
    ServedAppliance served;
    Client first(served.Url());
    ASSERT_EQ(200, first.LogIn("admin", "admin-pw").status);
    Client copy(served.Url());
    copy.UseSessionOf(first);  // the old cookie and token, as an attacker who kept them
    // Shows that the copied pair works before the logout; without it, the 401 below could as well
    // come from a copy that never worked.
    ASSERT_EQ(200, copy.Entry("get").status);
    // The token header is needed: the table of answers further down expects 403 for this same
    // request without it.
    ASSERT_EQ(200, first.Send("DELETE", "/api/session", "", {"X-QIRO-Token: " + first.Token()}).status);
    const Reply afterLogout = copy.Entry("get");
    EXPECT_EQ(401, afterLogout.status);
    EXPECT_EQ(qiro::host::kHttpNotLoggedIn, afterLogout.json["error"]["code"].asInt());
    // GET on this path is answered 200 while a session lives, so it shows the end of the session
    // by a second route.
    EXPECT_EQ(401, copy.Send("GET", "/api/session").status);

    Client second(served.Url());
    ASSERT_EQ(200, second.LogIn("alice", "alice-pw").status);
    Client kept(served.Url());
    kept.UseSessionOf(second);
    ASSERT_EQ(200, kept.Entry("get").status);
    // Three clients share one session here: `again` logs in while sending it, and `kept` only
    // watches what becomes of it.
    Client again(served.Url());
    again.UseSessionOf(second);  // logs in again, sending the session it holds
    ASSERT_EQ(200, again.LogIn("alice", "alice-pw").status);
    EXPECT_EQ(401, kept.Entry("get").status) << "the session sent with the login is over";
    // The login must end only the session it was sent with: `again` now goes on with a new one.
    EXPECT_EQ(200, again.Entry("get").status);
}

// Both sessions are opened before the password changes, so each status at the end tells whether
// that one session outlived the change.
TEST(ServedEdge, APasswordSetByAnyPathEndsTheUsersSessionsByItsMark) {
    ServedAppliance served;
    Client alice(served.Url());
    ASSERT_EQ(200, alice.LogIn("alice", "alice-pw").status);
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    // Straight into the password store, as another tool would: no session is ended by name.
    const qiro::standin::Outcome set = qiro::standin::SetPassword(served.Root(), "alice", "another-pw");
    // Stops here if the store was not changed, since alice's session would then rightly go on and
    // the checks below would mislead.
    ASSERT_TRUE(set.ok) << set.message;
    EXPECT_EQ(401, alice.Entry("get").status) << "the session's password mark is out of date";
    EXPECT_EQ(401, alice.Send("GET", "/api/session").status);
    EXPECT_EQ(200, admin.Entry("get").status) << "another user's session goes on";
}

// The server is started without a body limit of its own, so the default applies and the declared
// length is exactly one byte over it.
TEST(ServedEdge, ADeclaredLengthOverTheLimitIsRefusedBeforeTheBodyIsSent) {
    ServedAppliance served;
    RawSocket connection(PortOfUrl(served.Url()));
    ASSERT_TRUE(connection.Connected());
    // The empty line completes the head and nothing follows it. A server that waited for the body
    // would send nothing within the 3 seconds allowed below.
    connection.Send("POST /api/entry HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: " + std::to_string(qiro::host::kDefaultBodyLimitBytes + 1) + "\r\n\r\n");
    bool closed = false;
    const std::string got = connection.Receive(3000, &closed);
    EXPECT_EQ(413, FirstStatus(got)) << got;
    EXPECT_NE(std::string::npos, got.find("\"code\":" + std::to_string(qiro::host::kHttpBodyTooLarge))) << got;
    EXPECT_TRUE(closed) << "no body is waited for";
}

// A page folder of its own: the build's is installed by the packaging test as this one runs,
// and a copy of a fifo would wait for a writer.
TEST(ServedEdge, APageNameWithASlashOrOfAFifoIsRefusedAtOnce) {
    TempFolder folder("edge-page");
    ASSERT_EQ(0, ::mkdir((folder / "edge-sub").c_str(), 0700));
    WriteFile(folder / "main.js", "let page = 1;\n");
    // This file really exists, so a 404 for its path comes from refusing the name and not from
    // finding nothing there.
    WriteFile(folder / "edge-sub/main.js", "let x = 1;\n");
    // Opening a fifo for reading normally blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(0, ::mkfifo((folder / "edge-fifo.js").c_str(), 0600));
    ServedAppliance served({"--page", folder.Path()});
    RequestOptions quick;
    // Turns a request that hangs into a failed expectation after 5 seconds instead of a test that
    // never ends.
    quick.timeoutSeconds = 5;
    Client client(served.Url(), quick);
    // An encoded slash must count as a slash once decoded, with the hex digit in either case. The
    // last path names the folder itself, which is no file to serve.
    for (const char* path : {"/page/edge-sub/main.js", "/page/edge-sub%2fmain.js", "/page/edge-sub%2Fmain.js",
                             "/page/edge-fifo.js", "/page/edge-sub"}) {
        const Reply reply = client.Send("GET", path);
        EXPECT_EQ(404, reply.status) << path << ": " << reply.error;
    }
    const Reply page = client.Send("GET", "/page/main.js");
    EXPECT_EQ(200, page.status) << "the worker is not held";
    EXPECT_EQ("let page = 1;\n", page.body) << "served from another folder than the test's";
}

TEST(ServedEdge, EveryKindOfAnswerCarriesEverySecurityHeaderAndHeadAnswersEveryGetRoute) {
    // A small body limit: a body just over it is sent whole before the 413 comes back.
    ServedAppliance served({"--body-limit", "4096"});
    // This one session serves every row of the table and the HEAD loop after it, so no row may end
    // it: the DELETE row goes without the token and is refused with 403.
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const std::string token = "X-QIRO-Token: " + admin.Token();
    const std::string pageTag = admin.Send("GET", "/page/main.js").headers["etag"];
    ASSERT_FALSE(pageTag.empty());
    // Alice's pair from this address at its threshold: her next login waits.
    Client guesser(served.Url());
    // Each of the five wrong guesses is still answered 401; the sixth, sent by the `wrong` row of
    // the table, gets 429. The row for "nobody" stays at 401, since the count belongs to alice's
    // name and not to the address alone.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(401, guesser.LogIn("alice", "guess").status) << i;
    const std::string wrong = R"({"user": "alice", "password": "guess"})";
    // The names are in lower case because they are looked up as they stand among the reply's
    // headers.
    const std::pair<const char*, const char*> documented[] = {
        {"cache-control", "no-store"},
        {"x-content-type-options", "nosniff"},
        {"referrer-policy", "no-referrer"},
        {"content-security-policy",
         "default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'; object-src 'none'"},
        {"x-frame-options", "DENY"},
    };
    // Each row gives a request and the one status it must produce, so that the headers are checked
    // on the intended kind of answer. The body of 4097 spaces is one byte over the limit of 4096
    // set above, and the rows expecting 304 and 429 rely on the tag and the failed logins prepared
    // before the table.
    const struct {
        const char* method;
        const char* path;
        std::string body;
        std::vector<std::string> headers;
        long status;
    } answers[] = {
        {"GET", "/", "", {}, 200},
        {"GET", "/page/main.js", "", {}, 200},
        {"GET", "/page/main.js", "", {"If-None-Match: " + pageTag}, 304},
        {"GET", "/api/session", "", {}, 200},
        {"GET", "/api/info", "", {}, 200},
        {"GET", "/api/openapi.json", "", {}, 200},
        {"GET", "/api/accounts", "", {token}, 200},
        {"POST", "/api/entry", R"({"api": "QIRO.Vostrel.Settings", "version": 1, "method": "get"})", {token}, 200},
        {"POST", "/api/entry", "{", {token}, 400},
        {"POST", "/api/entry", "{}", {}, 403},
        {"GET", "/no/such", "", {}, 404},
        {"PUT", "/api/session", "", {}, 405},
        {"POST", "/api/entry", std::string(4097, ' '), {token}, 413},
        {"POST", "/api/entry", "{}", {token, "Content-Type: text/plain"}, 415},
        {"POST", "/api/entry", "{}", {token, "Origin: http://attacker.example"}, 403},
        {"GET", "/api/session", "", {"Host: attacker.example"}, 421},
        {"DELETE", "/api/session", "", {}, 403},
        {"GET", "/api/history/999", "", {token}, 404},
        {"POST", "/api/session", R"({"user": "nobody", "password": "guess"})", {}, 401},
        {"POST", "/api/session", wrong, {}, 429},
        {"PATCH", "/api/settings", "{}", {token, "If-Match: \"stale\""}, 412},
    };
    // A new client for each row, given the admin's session, carries nothing over from the row
    // before.
    for (const auto& answer : answers) {
        Client client(served.Url());
        client.UseSessionOf(admin);
        const Reply reply = client.Send(answer.method, answer.path, answer.body, answer.headers);
        EXPECT_EQ(answer.status, reply.status) << answer.method << " " << answer.path << ": " << reply.body;
        // The page's files are revalidated by their ETag instead of never stored.
        const bool pageFile = (answer.status == 200 || answer.status == 304) && answer.method == std::string("GET") &&
                              (answer.path == std::string("/") || std::string(answer.path).rfind("/page/", 0) == 0);
        // The whole value must match, not just the name. Only cache-control varies: "/" with 200
        // and main.js with 304 want "no-cache", while "/api/info" and the 404 for "/no/such" want
        // "no-store".
        for (const auto& header : documented) {
            const std::string wanted =
                pageFile && header.first == std::string("cache-control") ? "no-cache" : header.second;
            const auto found = reply.headers.find(header.first);
            EXPECT_TRUE(found != reply.headers.end() && found->second == wanted)
                << answer.method << " " << answer.path << " " << answer.status << ": " << header.first;
        }
    }
    // HEAD: the status and headers of GET, without the body, on every GET row.
    for (const qiro::host::Endpoint& row : qiro::host::Endpoints()) {
        // The rows come from the server's own table of endpoints, so a GET route added there is
        // tested without a change here.
        if (std::string(row.method) != "GET") continue;
        std::string path = row.path;
        // Puts "1" in place of each parameter: in "/a/{b}/c" the braces are at 3 and 5, so 3
        // characters are replaced and "/a/1/c" results. The replacement holds no brace, so the
        // loop ends.
        for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{'))
            path.replace(open, path.find('}', open) - open + 1, "1");
        // No page file is called "1", so the route is given a real file and its 200 is compared,
        // not just a 404.
        if (path == "/page/1") path = "/page/main.js";
        Client client(served.Url());
        client.UseSessionOf(admin);
        // The two replies are compared with each other and not with 200, since the "1" filled in
        // may name nothing; HEAD must then fail just as GET does.
        Reply get = client.Send("GET", path, "", {token});
        Reply head = client.Send("HEAD", path, "", {token});
        // Equal statuses alone would also pass if both methods were answered 405.
        EXPECT_NE(405, head.status) << path;
        EXPECT_EQ(get.status, head.status) << path;
        EXPECT_EQ(get.headers["content-type"], head.headers["content-type"]) << path;
        EXPECT_TRUE(head.body.empty()) << path;
    }
}

// Each case runs the command and then logs in, so a refusal must both be reported and leave the
// earlier password in force.
TEST(ServedEdge, PasswdRefusesAShortPasswordUnlessAllowed) {
    ServedAppliance served;
    // The second case is seven letters of two UTF-8 bytes each: a count of bytes would give 14 and
    // let it pass, so the minimum has to be counted in characters.
    const struct {
        const char* label;
        std::string password;
        bool allowShort;
        bool set;
    } cases[] = {
        {"seven characters", "seven77", false, false},
        {"seven characters in fourteen bytes", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4", false, false},
        {"eight characters", "eight888", false, true},
        {"seven characters, allowed", "seven77", true, true},
    };
    // Follows the last password that was accepted: "alice-pw" through the two refusals, then
    // "eight888", then "seven77".
    std::string current = "alice-pw";
    for (const auto& c : cases) {
        std::vector<std::string> args = {"passwd", "--root", served.Root(), "--user", "alice"};
        if (c.allowShort) args.push_back("--allow-short");
        // The command exits with 0 when it sets the password and with 2 when it refuses it.
        EXPECT_EQ(c.set ? 0 : 2, served.Command(args, c.password + "\n")) << c.label;
        if (c.set) current = c.password;
        Client client(served.Url());
        EXPECT_EQ(200, client.LogIn("alice", current).status) << c.label;
    }
    EXPECT_NE(std::string::npos, served.CommandLog().find("at least 8 characters")) << served.CommandLog();
}

// Varied characters, `bytes` of them, that no rule calls weak.
std::string LongPassword(size_t bytes) {
    std::string password;
    // Steps through the alphabet by 7, giving a, h, o, v, c and so on. As 7 and 26 share no
    // factor, all 26 letters come up before the sequence repeats.
    for (size_t i = 0; password.size() < bytes; ++i) password += static_cast<char>('a' + (i * 7) % 26);
    return password;
}

// Allowing a weak password lifts the check for common ones but not the upper length: the row of
// 4097 bytes passes the switch and is still refused, while 4096 bytes are accepted without it.
TEST(ServedEdge, PasswdRefusesACommonPasswordUnlessAllowedAndOneLongerThanALoginTakes) {
    ServedAppliance served;
    // The refused rows, but for the one of 4097 bytes, have at least eight characters, so the
    // minimum length cannot be what stops them; `why` pins down the rule that did.
    const struct {
        const char* label;
        std::string password;
        bool allowWeak;
        bool set;
        const char* why;  // in the refusal's message
    } cases[] = {
        {"the most common", "password", false, false, "most common passwords"},
        {"a capital and digits", "Password123", false, false, "most common passwords"},
        {"look-alike digits", "p@$$w0rd", false, false, "most common passwords"},
        {"a keyboard run", "qwertyuiop", false, false, "most common passwords"},
        {"the appliance's name and a year", "qiro2026", false, false, "most common passwords"},
        {"eight spaces", "        ", false, false, "three characters or fewer"},
        {"two characters over and over", "abababababab", false, false, "three characters or fewer"},
        {"over what a login takes", LongPassword(4097), true, false, "at most 4096 bytes"},
        {"common, allowed", "password", true, true, ""},
        {"as long as a login takes", LongPassword(4096), false, true, ""},
        {"a passphrase", "correct horse battery staple", false, true, ""},
    };
    std::string current = "alice-pw";
    for (const auto& c : cases) {
        std::vector<std::string> args = {"passwd", "--root", served.Root(), "--user", "alice"};
        if (c.allowWeak) args.push_back("--allow-weak");
        // The log keeps the output of earlier runs, so the search below starts at its present end.
        // Otherwise the message of the first row would satisfy every later row that expects the
        // same words.
        const size_t logged = served.CommandLog().size();
        EXPECT_EQ(c.set ? 0 : 2, served.Command(args, c.password + "\n")) << c.label;
        if (c.set) {
            current = c.password;
        } else {
            EXPECT_NE(std::string::npos, served.CommandLog().find(c.why, logged)) << c.label << served.CommandLog();
        }
        Client client(served.Url());
        // For the 4096-byte row this also shows that a login really takes the longest password the
        // command sets.
        EXPECT_EQ(200, client.LogIn("alice", current).status) << c.label;
    }
}

}  // namespace
}  // namespace qiro::test
