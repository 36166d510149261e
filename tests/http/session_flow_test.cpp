// Logging in, calling the module and logging out over HTTP, as an administrator and as an
// ordinary user, with the cookie and the headers every answer carries.
#include "tests/settings_requests/settings_fixture.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {


// One client makes the whole journey, so each step builds on the last: the "get" shows the served
// state, the "set" changes it, a second "get" shows the change, and the logout comes last because
// it ends the session the others use.
TEST(ServedSession, AnAdministratorLogsInGetsSetsAndLogsOut) {
    ServedAppliance served;
    Client client(served.Url());

    Reply login = client.LogIn("admin", "admin-pw");
    ASSERT_EQ(200, login.status) << login.body << login.error;
    EXPECT_EQ("admin", login.json["data"]["user"].asString());
    EXPECT_TRUE(login.json["data"]["admin"].asBool());
    // 32 bytes are 256 bits, and at six bits a character that takes 43 characters (42 full ones
    // and one for the last four bits), with no "=" padding counted.
    EXPECT_EQ(43u, client.Token().size()) << "256 bits as URL-safe base64";
    ASSERT_EQ(2u, login.cookies.size()) << "the session and the known client";
    // The cookies are read by position, the session first and the known client second. A find()
    // that answers 0 means the cookie starts with that name, not merely that it contains it.
    const std::string& cookie = login.cookies[0];
    EXPECT_EQ(0u, cookie.find("qiro_session=")) << cookie;
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(std::string::npos, cookie.find(attribute)) << cookie;
    EXPECT_EQ(std::string::npos, cookie.find("Secure")) << "no Secure without TLS";
    EXPECT_EQ(std::string::npos, cookie.find(client.Token())) << "the cookie is not the token";
    const std::string& known = login.cookies[1];
    EXPECT_EQ(0u, known.find("qiro_known=")) << known;
    // This cookie goes back only to paths under /api/session, and it outlasts the browser's run:
    // 31536000 seconds are 365 days of 86400.
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/api/session", "; Max-Age=31536000"})
        EXPECT_NE(std::string::npos, known.find(attribute)) << known;

    // The texts compared here and below have their keys in alphabetical order, as JsonCpp keeps an
    // object's members sorted: "admin" before "user", "data" before "success".
    Reply who = client.Send("GET", "/api/session");
    EXPECT_EQ(200, who.status);
    EXPECT_EQ(R"({"data":{"admin":true,"user":"admin"},"success":true})", Text(who.json));

    Reply get = client.Entry("get");
    ASSERT_EQ(200, get.status) << get.body;
    EXPECT_TRUE(get.json["success"].asBool());
    EXPECT_EQ("admin", get.json["data"]["vd_allow"].asString());

    Reply set = client.Entry("set", qiro::fixture::EverySectionParams());
    ASSERT_EQ(200, set.status) << set.body;
    EXPECT_EQ(R"({"success":true})", Text(set.json));
    EXPECT_EQ("10", served.Dump()["config"]["sharing_default_limit"].asString());
    EXPECT_EQ("everyone", client.Entry("get").json["data"]["vd_allow"].asString());

    Reply info = client.Send("GET", "/api/info");
    EXPECT_EQ(R"({"data":{"apis":[{"api":"QIRO.Vostrel.Settings","methods":["get","set"],"version":1}]},"success":true})",
              Text(info.json));

    // Send() adds no token of its own, so the header is given by hand. The "get" after it uses the
    // same client, and its 401 shows that the session is over on the server's side.
    Reply logout = client.Send("DELETE", "/api/session", "", {"X-QIRO-Token: " + client.Token()});
    EXPECT_EQ(200, logout.status) << logout.body;
    Reply after = client.Entry("get");
    EXPECT_EQ(401, after.status);
    EXPECT_EQ(9102, after.json["error"]["code"].asInt());
}

TEST(ServedSession, AnOrdinaryUsersSetReachesTheModuleAndAnswersItsRefusal) {
    ServedAppliance served;
    // Taken before the login, so that the first comparison covers what logging in does to the
    // state and the second what the refused "set" does.
    const Json::Value before = served.Dump();
    Client client(served.Url());
    Reply login = client.LogIn("alice", "alice-pw");
    ASSERT_EQ(200, login.status) << login.body;
    EXPECT_FALSE(login.json["data"]["admin"].asBool());
    EXPECT_EQ(Text(before), Text(served.Dump())) << "a login shows nowhere in the state";

    // These are the same parameters the administrator's "set" succeeds with above, so only the
    // user makes the difference. A refusal by the module shows in the body, while the HTTP status
    // stays 200.
    Reply set = client.Entry("set", qiro::fixture::EverySectionParams());
    EXPECT_EQ(200, set.status) << "the module answered, so the status is 200";
    EXPECT_FALSE(set.json["success"].asBool());
    EXPECT_EQ(R"({"code":407})", Text(set.json["error"])) << "the module's own answer, unchanged";
    EXPECT_EQ("[]", Text(set.json["host"]["stored"])) << "the host's report: nothing was stored";
    EXPECT_EQ(Text(before), Text(served.Dump()));
    EXPECT_TRUE(client.Entry("get").json["success"].asBool()) << "an ordinary user may get";
}

TEST(ServedSession, EveryAnswerCarriesTheSecurityHeadersAndTheLogHoldsNoSecret) {
    ServedAppliance served;
    Client client(served.Url());
    // The replies cover a login, a module call, an unknown path, a refused login and a path with
    // an encoded line break, so the headers are checked on failures too. The successful login has
    // to stay first: its cookie is read from replies[0] below.
    std::vector<Reply> replies;
    replies.push_back(client.LogIn("admin", "admin-pw"));
    replies.push_back(client.Entry("get"));
    replies.push_back(client.Send("GET", "/no/such/path"));
    replies.push_back(client.LogIn("admin", "wrong-pw"));
    // Decoded, %0A is a line break and %20 a space, so written out raw this path would start a log
    // line of its own with a time of its own.
    replies.push_back(client.Send("GET", "/x%0A2026-01-01T00:00:00.000Z%20forged%20line"));
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.body);
        EXPECT_EQ("no-store", reply.headers.at("cache-control"));
        EXPECT_EQ("nosniff", reply.headers.at("x-content-type-options"));
        EXPECT_EQ("no-referrer", reply.headers.at("referrer-policy"));
        const std::string policy = reply.headers.at("content-security-policy");
        EXPECT_NE(std::string::npos, policy.find("default-src 'self'")) << policy;
        EXPECT_NE(std::string::npos, policy.find("frame-ancestors 'none'")) << policy;
    }
    ASSERT_EQ(0, served.Stop());
    const std::string log = served.Log();
    // "qiro_session=" is 13 characters long, so the session's id starts at offset 13, and the 43
    // characters after it leave out the cookie's attributes.
    const std::string sessionId = replies[0].cookies.at(0).substr(13, 43);
    for (const std::string& secret : {client.Token(), sessionId, std::string("admin-pw"), std::string("wrong-pw")})
        EXPECT_EQ(std::string::npos, log.find(secret)) << log;
    // time, address, method, path, status, milliseconds, user
    EXPECT_NE(std::string::npos, log.find(" 127.0.0.1 POST /api/entry 200 ")) << log;
    EXPECT_NE(std::string::npos, log.find(" 127.0.0.1 GET /no/such/path 404 ")) << log;
    // The user is the last field of a line, so the line break right after the name shows that
    // nothing follows it.
    EXPECT_NE(std::string::npos, log.find("ms admin\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("\n2026-01-01T00:00:00.000Z forged")) << "a path cannot forge a line";
}

}  // namespace
}  // namespace qiro::test
