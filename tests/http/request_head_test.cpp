// Request heads the server refuses before any endpoint sees them: ambiguous framing, a missing,
// doubled or foreign Host, a body that is not JSON, a foreign Origin on a state-changing
// request. Each on a raw connection: its status, whether the server closed the connection,
// and the next connection answered.
#include "host/http_errors.h"
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <string>

namespace qiro::test {
namespace {

// These are 38 bytes, and the "+38" and "38x" lengths in the table repeat that number by hand, so
// a change here must reach them too. The password is not the one ServedState gives admin, so a
// request that gets through to the login answers 401 with kHttpLoginRefused.
const std::string kLogin = R"({"user": "admin", "password": "wrong"})";

std::string Length(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n"; }

// Sends the whole body as one chunk, followed by the zero-size chunk that ends it. The body must
// not be empty: its own size line would then be the ending chunk, and the second "0" would be left
// over on the connection.
std::string Chunked(const std::string& body) {
    char size[16];
    // Chunk sizes are written in hexadecimal, so the 38 bytes of kLogin become "26".
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

struct HeadCase {
    const char* label;
    // Each field line in it brings its own line end; the empty line that ends the head is added
    // when the request is put together.
    std::string head;  // after the request line; "{host}" is the server's own host and port
    std::string body;
    int status;
    int code;
    // Compared both ways, so false demands that the connection stays open. True does not always
    // mean a refusal: the HTTP/1.0 request gets its normal answer and is then closed, as that
    // version does without keep-alive.
    bool closed;
    // False where libmicrohttpd refuses the head itself, before the server sees it: only its
    // status and the close are the server's to promise.
    bool ours = true;
};

std::string Filled(std::string text, const std::string& host) {
    for (size_t at = text.find("{host}"); at != std::string::npos; at = text.find("{host}"))
        text.replace(at, 6, host);
    return text;
}

TEST(ServedRequestHeads, EachShapeHasItsStatusAndRefusalsCloseTheConnection) {
    // The name given here is what lets the "NAS.example" case through; its capitals show that host
    // names are compared without regard to letter case.
    ServedAppliance served({"--server-name", "nas.example"});
    const int port = PortOfUrl(served.Url());
    const std::string json = "Content-Type: application/json\r\n";
    // Carries no Content-Type: each case adds its own, once, twice or not at all.
    const std::string post = "POST /api/session HTTP/1.1\r\nHost: {host}\r\n";
    const std::string chunked = Chunked(kLogin);
    // The code tells apart what the status cannot: a 401 is kHttpLoginRefused when the body
    // reached the login, and kHttpNotLoggedIn when a request came without a session. The port is
    // known only once the server runs, so the heads that name it are built here.
    const HeadCase cases[] = {
        {"length and chunked", post + json + Length(kLogin) + "Transfer-Encoding: chunked\r\n", chunked, 400,
         qiro::host::kHttpBadFraming, true},
        {"two lengths", post + json + Length(kLogin) + "Content-Length: 3\r\n", kLogin, 400,
         qiro::host::kHttpBadFraming, true},
        {"two equal lengths", post + json + Length(kLogin) + Length(kLogin), kLogin, 400, qiro::host::kHttpBadFraming,
         true},
        {"space before the colon", post + json + "Transfer-Encoding : chunked\r\n", chunked, 400,
         qiro::host::kHttpBadFraming, true},
        {"unknown coding", post + json + "Transfer-Encoding: gzip\r\n" + Length(kLogin), kLogin, 400,
         qiro::host::kHttpBadFraming, true},
        {"coding before chunked", post + json + "Transfer-Encoding: gzip, chunked\r\n", chunked, 400,
         qiro::host::kHttpBadFraming, true},
        {"negative length", post + json + "Content-Length: -1\r\n", kLogin, 400, qiro::host::kHttpBadFraming, true, false},
        {"length with a sign", post + json + "Content-Length: +38\r\n", kLogin, 400, qiro::host::kHttpBadFraming, true,
         false},
        {"length not a number", post + json + "Content-Length: 38x\r\n", kLogin, 400, qiro::host::kHttpBadFraming, true,
         false},
        {"no Host", "GET /api/session HTTP/1.1\r\n", "", 400, qiro::host::kHttpBadFraming, true},
        {"two Hosts", "GET /api/session HTTP/1.1\r\nHost: {host}\r\nHost: {host}\r\n", "", 400,
         qiro::host::kHttpBadFraming, true},
        {"a foreign Host", "GET /api/session HTTP/1.1\r\nHost: attacker.example\r\n", "", 421,
         qiro::host::kHttpUnknownHost, true},
        {"a foreign Host with our port", "GET /api/session HTTP/1.1\r\nHost: attacker.example:" +
         std::to_string(port) + "\r\n", "", 421, qiro::host::kHttpUnknownHost, true},
        {"a text body", post + "Content-Type: text/plain\r\n" + Length(kLogin), kLogin, 415, qiro::host::kHttpNotJson,
         true},
        {"a form body", post + "Content-Type: application/x-www-form-urlencoded\r\n" + Length(kLogin), kLogin, 415,
         qiro::host::kHttpNotJson, true},
        {"a body without a type", post + Length(kLogin), kLogin, 415, qiro::host::kHttpNotJson, true},
        {"JSON and text", post + json + "Content-Type: text/plain\r\n" + Length(kLogin), kLogin, 415,
         qiro::host::kHttpNotJson, true},
        {"a foreign Origin", post + json + "Origin: http://attacker.example\r\n" + Length(kLogin), kLogin, 403,
         qiro::host::kHttpForeignOrigin, true},
        {"another local origin", post + json + "Origin: http://127.0.0.2:" + std::to_string(port) + "\r\n" +
         Length(kLogin), kLogin, 403, qiro::host::kHttpForeignOrigin, true},
        {"an opaque Origin", post + json + "Origin: null\r\n" + Length(kLogin), kLogin, 403,
         qiro::host::kHttpForeignOrigin, true},
        {"a text body on a settings change", "PATCH /api/settings HTTP/1.1\r\nHost: {host}\r\n"
         "Content-Type: text/plain\r\n" + Length("{}"), "{}", 415, qiro::host::kHttpNotJson, true},
        {"a foreign Origin on a settings change", "PATCH /api/settings HTTP/1.1\r\nHost: {host}\r\n" + json +
         "Origin: http://attacker.example\r\n" + Length("{}"), "{}", 403, qiro::host::kHttpForeignOrigin, true},
        {"a foreign Origin on a restore", "POST /api/history/1/restore HTTP/1.1\r\nHost: {host}\r\n"
         "Origin: http://attacker.example\r\n", "", 403, qiro::host::kHttpForeignOrigin, true},
        {"a foreign Origin on logout", "DELETE /api/session HTTP/1.1\r\nHost: {host}\r\nOrigin: http://evil\r\n", "",
         403, qiro::host::kHttpForeignOrigin, true},
        // What is served as before.
        {"the server's own Origin", post + json + "Origin: http://{host}\r\n" + Length(kLogin), kLogin, 401,
         qiro::host::kHttpLoginRefused, false},
        {"JSON twice over", post + json + json + Length(kLogin), kLogin, 401, qiro::host::kHttpLoginRefused, false},
        {"chunked JSON", post + "Content-Type: application/json; charset=utf-8\r\nTransfer-Encoding: chunked\r\n",
         chunked, 401, qiro::host::kHttpLoginRefused, false},
        {"logout without a type", "DELETE /api/session HTTP/1.1\r\nHost: {host}\r\n", "", 401,
         qiro::host::kHttpNotLoggedIn, false},
        {"a foreign Origin on a read", "GET /api/session HTTP/1.1\r\nHost: {host}\r\nOrigin: http://evil\r\n", "",
         401, qiro::host::kHttpNotLoggedIn, false},
        {"localhost", "GET /api/session HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n", "", 401,
         qiro::host::kHttpNotLoggedIn, false},
        {"an IPv6 literal", "GET /api/session HTTP/1.1\r\nHost: [::1]:" + std::to_string(port) + "\r\n", "", 401,
         qiro::host::kHttpNotLoggedIn, false},
        {"a --server-name", "GET /api/session HTTP/1.1\r\nHost: NAS.example\r\n", "", 401, qiro::host::kHttpNotLoggedIn,
         false},
        {"HTTP/1.0 without Host", "GET /api/session HTTP/1.0\r\n", "", 401, qiro::host::kHttpNotLoggedIn, true},
    };
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // Each case gets its own connection, so a close or leftover bytes from one cannot disturb the
    // next.
    for (const HeadCase& shape : cases) {
        const std::string request = Filled(shape.head, host) + "\r\n" + shape.body;
        RawSocket connection(port);
        ASSERT_TRUE(connection.Connected()) << shape.label;
        connection.Send(request);
        bool closed = false;
        const std::string got = connection.Receive(3000, &closed, 700);
        EXPECT_EQ(shape.status, FirstStatus(got)) << shape.label << "\n" << got;
        EXPECT_EQ(shape.closed, closed) << shape.label << "\n" << got;
        if (shape.ours) {
            // One answer means the bytes after a refused head were not read as another request. In
            // "two lengths", a server that took the 3 and went on would have 35 bytes of the login
            // left over to misread.
            EXPECT_EQ(1, AnswerCount(got)) << shape.label << "\n" << got;
            // A plain text search, so it depends on the answer's JSON having no space after the
            // colon.
            EXPECT_NE(std::string::npos, got.find("\"code\":" + std::to_string(shape.code))) << shape.label << "\n" << got;
            EXPECT_NE(std::string::npos, got.find("X-Frame-Options: DENY")) << shape.label << "\n" << got;
        }

        // A fresh connection shows that the server still answers after the case. It carries no
        // session, so 401 is the healthy answer, and `closed` may be overwritten because it has
        // been checked above.
        RawSocket next(port);
        next.Send("GET /api/session HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(401, FirstStatus(next.Receive(3000, &closed, 0))) << "after " << shape.label;
    }
}

}  // namespace
}  // namespace qiro::test
