// Requests the host refuses itself, each with its status and host code, none of them
// writing anything; and the server answering normally afterwards.
#include "host/host_errors.h"
#include "host/http_errors.h"
#include "host/http/http_exchange.h"
#include "host/http/serve_options.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// Sends the host requests it must refuse and checks the status, the host's code and, for some, the
// exact message. A table describes the requests; one loop picks the session and token for a row,
// sends it and compares the answer. The appliance's state is dumped before the loop and again
// afterwards to show that nothing was written, and ordinary requests then show that the sessions
// still work. The body builder pastes its arguments in as raw JSON, so callers supply the quotes
// and can also pass a wrong type or a second key.
std::string EntryBody(const std::string& api, const std::string& version, const std::string& method,
                      const std::string& rest = "") {
    return R"({"api": )" + api + R"(, "version": )" + version + R"(, "method": )" + method + rest + "}";
}

// Opens and closes arrays to the given depth, so 3 gives [[[]]]. The result is valid JSON, which
// leaves the depth as the reason for refusal.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

// An empty token is a header sent without a value, as distinct from no header at all; both must be
// refused.
enum class TokenSent { kOwn, kNone, kEmpty, kWrong, kOthers };

// The last two fields have defaults, so a row can stop after its code. The order of the fields
// matters because the rows are filled in by position.
struct Refusal {
    const char* label;
    // Chooses between the administrator's session, shared by the rows, and a new client without
    // one.
    bool loggedIn;
    TokenSent token;
    std::string method;
    std::string path;
    std::string body;
    long status;
    int code;
    std::vector<std::string> headers = {};
    std::string message = "";  // the refusal's "message", when it has one
};

TEST(ServedRefusals, EachRefusalHasItsStatusAndHostCodeAndWritesNothing) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    // A second live session, whose token is genuine but belongs to someone else.
    Client alice(served.Url());
    ASSERT_EQ(200, alice.LogIn("alice", "alice-pw").status);
    // A valid request, so a row that uses it unchanged is refused for its session, token or path.
    const std::string get = EntryBody(R"("QIRO.Vostrel.Settings")", "1", R"("get")");
    // One byte over the limit. Spaces alone are not a JSON document either, so getting 413 and not
    // 400 shows that size is judged before content.
    const std::string big(qiro::host::kDefaultBodyLimitBytes + 1, ' ');
    // The version 4294967297 is 2^32 + 1, which would pass as version 1 if cut to 32 bits. The
    // duplicate key is made by passing a method text that holds a second "method". Columns count
    // from 1: in the plus-sign row the quoted key fills columns 2 to 24, the colon and space
    // follow, and the sign stands at 27. A raw tab is named for the entry, but for a login, whose
    // body holds a password, the message gives the place alone. The three refused logins share one
    // code, so the answer does not tell which part was wrong.
    const Refusal refusals[] = {
        {"not logged in", false, TokenSent::kNone, "POST", "/api/entry", get, 401, qiro::host::kHttpNotLoggedIn},
        {"who, not logged in", false, TokenSent::kNone, "GET", "/api/session", "", 401, qiro::host::kHttpNotLoggedIn},
        {"info, not logged in", false, TokenSent::kNone, "GET", "/api/info", "", 401, qiro::host::kHttpNotLoggedIn},
        {"no token", true, TokenSent::kNone, "POST", "/api/entry", get, 403, qiro::host::kHttpBadToken},
        {"empty token", true, TokenSent::kEmpty, "POST", "/api/entry", get, 403, qiro::host::kHttpBadToken},
        {"wrong token", true, TokenSent::kWrong, "POST", "/api/entry", get, 403, qiro::host::kHttpBadToken},
        {"another session's token", true, TokenSent::kOthers, "POST", "/api/entry", get, 403, qiro::host::kHttpBadToken},
        {"logout without token", true, TokenSent::kNone, "DELETE", "/api/session", "", 403, qiro::host::kHttpBadToken},
        {"not JSON", true, TokenSent::kOwn, "POST", "/api/entry", "{\"api\": ", 400, qiro::host::kHttpMalformed},
        {"not an object", true, TokenSent::kOwn, "POST", "/api/entry", "[1, 2]", 400, qiro::host::kHttpMalformed},
        {"two documents", true, TokenSent::kOwn, "POST", "/api/entry", get + get, 400, qiro::host::kHttpMalformed},
        {"10,000 levels deep", true, TokenSent::kOwn, "POST", "/api/entry", Nested(10000), 400, qiro::host::kHttpMalformed},
        {"deep params", true, TokenSent::kOwn, "POST", "/api/entry",
         EntryBody(R"("QIRO.Vostrel.Settings")", "1", R"("set")", R"(, "params": {"a": )" + Nested(5000) + "}"), 400,
         qiro::host::kHttpMalformed},
        {"version as text", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", R"("1")", R"("get")"), 400, qiro::host::kHttpMalformed},
        {"version not whole", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "1.5", R"("get")"), 400, qiro::host::kHttpMalformed},
        {"version too large", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "4294967297", R"("get")"), 400, qiro::host::kHttpMalformed},
        {"api not text", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody("7", "1", R"("get")"), 400, qiro::host::kHttpMalformed},
        {"method missing", true, TokenSent::kOwn, "POST", "/api/entry", R"({"api": "QIRO.Vostrel.Settings", "version": 1})", 400, qiro::host::kHttpMalformed},
        {"params an array", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "1", R"("set")", R"(, "params": [])"), 400, qiro::host::kHttpMalformed},
        {"duplicate key", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "1", R"("get", "method": "set")"), 400, qiro::host::kHttpMalformed},
        {"unknown API", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Other")", "1", R"("get")"), 404, qiro::host::kHostNoSuchApi},
        {"unknown version", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "2", R"("get")"), 404, qiro::host::kHostNoSuchVersion},
        {"unknown method", true, TokenSent::kOwn, "POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "1", R"("list")"), 404, qiro::host::kHostNoSuchMethod},
        {"unknown path", true, TokenSent::kOwn, "GET", "/api/nothing", "", 404, qiro::host::kHttpNoSuchPath},
        {"path with ..", true, TokenSent::kOwn, "POST", "/api/../api/entry", get, 400, qiro::host::kHttpMalformed},
        {"GET of the entry", true, TokenSent::kOwn, "GET", "/api/entry", "", 405, qiro::host::kHttpWrongMethod},
        {"PUT of the session", true, TokenSent::kOwn, "PUT", "/api/session", "{}", 405, qiro::host::kHttpWrongMethod},
        {"body over the default limit", true, TokenSent::kOwn, "POST", "/api/entry", big, 413, qiro::host::kHttpBodyTooLarge},
        {"chunked body over the default limit", true, TokenSent::kOwn, "POST", "/api/entry", big, 413, qiro::host::kHttpBodyTooLarge,
         {"Transfer-Encoding: chunked"}},
        {"login body not an object", false, TokenSent::kNone, "POST", "/api/session", R"("admin")", 400, qiro::host::kHttpMalformed},
        {"login password a number", false, TokenSent::kNone, "POST", "/api/session", R"({"user": "admin", "password": 1})", 400, qiro::host::kHttpMalformed},
        // Strict JSON: each fault named with its line and column.
        {"a plus sign", true, TokenSent::kOwn, "PATCH", "/api/settings", R"({"sharing_default_limit": +5})", 400,
         qiro::host::kHttpMalformed, {}, "the body is not JSON: line 1, column 27: a plus sign before a number"},
        {"a raw tab in a text", true, TokenSent::kOwn, "POST", "/api/entry", "{\"api\": \"x\ty\"}", 400, qiro::host::kHttpMalformed,
         {}, "the body is not JSON: line 1, column 11: a raw control character U+0009 inside a string (it must be escaped)"},
        {"a lone low surrogate", true, TokenSent::kOwn, "PATCH", "/api/settings", R"({"sharing_alow": "\udc00"})", 400,
         qiro::host::kHttpMalformed, {}, R"(the body is not JSON: line 1, column 19: a lone low surrogate \uDC00)"},
        {"a byte outside UTF-8", true, TokenSent::kOwn, "PATCH", "/api/settings", "{\"a\":\n\"\xFF\"}", 400,
         qiro::host::kHttpMalformed, {}, "the body is not JSON: line 2, column 2: byte 0xFF, which is not valid UTF-8"},
        {"a byte order mark", true, TokenSent::kOwn, "POST", "/api/entry", "\xEF\xBB\xBF" + get, 400, qiro::host::kHttpMalformed,
         {}, "the body is not JSON: line 1, column 1: a byte order mark before the document"},
        {"a login's fault by its place alone", false, TokenSent::kNone, "POST", "/api/session",
         "{\"user\": \"admin\", \"password\": \"admin\t-pw\"}", 400, qiro::host::kHttpMalformed, {},
         "the body is not JSON: line 1, column 37: not strict JSON there"},
        {"wrong password", false, TokenSent::kNone, "POST", "/api/session", R"({"user": "admin", "password": "admin-PW"})", 401, qiro::host::kHttpLoginRefused},
        {"unknown user", false, TokenSent::kNone, "POST", "/api/session", R"({"user": "mallory", "password": "admin-pw"})", 401, qiro::host::kHttpLoginRefused},
        {"user without a password", false, TokenSent::kNone, "POST", "/api/session", R"({"user": "bob", "password": ""})", 401, qiro::host::kHttpLoginRefused},
    };
    // Taken after both logins, so anything they may have stored is already part of the comparison.
    const std::string before = Text(served.Dump());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        // New for each row, so a refused login leaves nothing behind in the client for the next
        // one.
        Client anonymous(served.Url());
        // The rows share the administrator's session, so the refused logout must leave it alive or
        // the later rows would get 401.
        Client& client = r.loggedIn ? admin : anonymous;
        // A copy, because the row is constant and the token header is added to it.
        std::vector<std::string> headers = r.headers;
        switch (r.token) {
            // Always the administrator's token, so it suits rows that are logged in; the anonymous
            // rows send none.
            case TokenSent::kOwn: headers.push_back("X-QIRO-Token: " + admin.Token()); break;
            case TokenSent::kEmpty: headers.push_back("X-QIRO-Token;"); break;  // curl: an empty header
            // Has the form of a token header but matches neither session's token.
            case TokenSent::kWrong: headers.push_back("X-QIRO-Token: " + std::string(43, 'A')); break;
            case TokenSent::kOthers: headers.push_back("X-QIRO-Token: " + alice.Token()); break;
            case TokenSent::kNone: break;
        }
        Reply reply = client.Send(r.method, r.path, r.body, headers);
        EXPECT_EQ(r.status, reply.status) << reply.body << reply.error;
        // A copy to edit: the message is taken out so that what remains can be compared exactly.
        Json::Value frame = reply.json;
        const std::string message = frame["error"]["message"].asString();
        // Needed even for an answer without a message, because looking the member up in a
        // non-const Json::Value has just created it as null.
        frame["error"].removeMember("message");
        // The exact comparison means that a refusal carries nothing beside the code and the
        // message.
        EXPECT_EQ(R"({"error":{"code":)" + std::to_string(r.code) + R"(},"success":false})", Text(frame));
        // Rows without an expected text leave the message unchecked.
        if (!r.message.empty()) {
            EXPECT_EQ(r.message, message);
        }
        if (r.status == 405) {
            // Fits the two 405 rows: GET on the entry must be told of POST, and PUT on the session
            // of DELETE. A further 405 row has to suit this choice or extend it.
            EXPECT_NE(std::string::npos, reply.headers["allow"].find(r.method == "GET" ? "POST" : "DELETE"));
        }
    }
    EXPECT_EQ(before, Text(served.Dump())) << "no refused request wrote anything";

    // Unknown fields are ignored and huge strings are only strings.
    Reply padded = admin.Send("POST", "/api/entry", EntryBody(R"("QIRO.Vostrel.Settings")", "1", R"("get")",
                                                              R"(, "colour": ")" + std::string(900000, 'x') + "\""),
                              {"X-QIRO-Token: " + admin.Token()});
    // The body stays under the size limit despite its 900,000-character field, so it must be
    // answered like any other "get".
    EXPECT_EQ(200, padded.status);
    // The body is cut to 200 characters to keep a failure readable.
    EXPECT_TRUE(padded.json["success"].asBool()) << padded.body.substr(0, 200);
    // A parameter of a type the method does not take: refused whole, before the module runs.
    Reply refused = admin.Entry("set", ParseJson(R"({"use_unix_default_perm": true, "transfer_log_enable": "yes"})"));
    EXPECT_EQ(400, refused.status);
    // The error lists the parameter at fault and the types it takes; the valid one sent beside it
    // is not mentioned.
    EXPECT_EQ(R"({"error":{"code":9009,"errors":[{"message":"takes null, a boolean or a number","name":"transfer_log_enable","types":["null","boolean","number"]}]},"success":false})",
              Text(refused.json));
    // Compared with the same dump as before, so the valid parameter of the refused call must not
    // have been stored either.
    EXPECT_EQ(before, Text(served.Dump())) << "the refused set wrote nothing";
    EXPECT_TRUE(admin.Entry("get").json["success"].asBool());
    // Her token was sent on the administrator's session in one of the rows, and that must not have
    // ended her own.
    EXPECT_TRUE(alice.Entry("get").json["success"].asBool()) << "alice's session was never touched";
}

}  // namespace
}  // namespace qiro::test
