// Heads that a front proxy and this server could read two ways: a folded framing header, a
// control character (NUL, bare CR, others) in the request line or a header. Each is sent with
// a second request right behind it on the same connection: the first is refused with 400 and
// the connection closed, and the second is never served (nor logged).
#include "host/http_errors.h"
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <string>

namespace qiro::test {
namespace {

struct FramingCase {
    const char* label;
    std::string request;  // "{host}" is the server's own host and port
    int code;
};

std::string Filled(std::string text, const std::string& host) {
    for (size_t at = text.find("{host}"); at != std::string::npos; at = text.find("{host}"))
        text.replace(at, 6, host);
    return text;
}

TEST(ServedHeadFraming, AnUnclearHeadIsRefusedAndNothingAfterItOnItsConnectionIsServed) {
    ServedAppliance served;
    const int port = PortOfUrl(served.Url());
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string post = "POST /api/session HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n";
    const std::string get = "GET /api/session HTTP/1.1\r\nHost: {host}\r\n";
    const FramingCase cases[] = {
        {"a folded Content-Length", post + "Content-Length:\r\n 2\r\n\r\n{}", qiro::host::kHttpBadFraming},
        {"a folded Transfer-Encoding beside a length",
         post + "Transfer-Encoding:\r\n chunked\r\nContent-Length: 2\r\n\r\n{}", qiro::host::kHttpBadFraming},
        {"a folded Content-Length with a tab", post + "Content-Length:\r\n\t2\r\n\r\n{}", qiro::host::kHttpBadFraming},
        {"a bare CR in the request line", "GET /api/session\rGET /x HTTP/1.1\r\nHost: {host}\r\n\r\n",
         qiro::host::kHttpBadFraming},
        {"a control character in the target", "GET /api/ses\x01sion HTTP/1.1\r\nHost: {host}\r\n\r\n",
         qiro::host::kHttpBadFraming},
        {"a bare CR in the query", "GET /api/session?a=\rb HTTP/1.1\r\nHost: {host}\r\n\r\n",
         qiro::host::kHttpBadFraming},
        {"a bare CR in a header value", get + "X-Note: a\rb\r\n\r\n", qiro::host::kHttpBadFraming},
        {"a control character in a header value", get + "X-Note: a\x01" "b\r\n\r\n", qiro::host::kHttpBadFraming},
        {"DEL in a header value", get + "X-Note: a\x7f" "b\r\n\r\n", qiro::host::kHttpBadFraming},
        {"an escape in a header name", get + "X-N\x1bote: a\r\n\r\n", qiro::host::kHttpBadFraming},
        {"a body that is not JSON text", post + "Content-Length: 2\r\n\r\n{x", qiro::host::kHttpMalformed},
    };
    for (const FramingCase& shape : cases) {
        const std::string smuggled = "GET /smuggled-" + std::to_string(&shape - cases) + " HTTP/1.1\r\nHost: " +
                                     host + "\r\n\r\n";
        RawSocket connection(port);
        ASSERT_TRUE(connection.Connected()) << shape.label;
        connection.Send(Filled(shape.request, host) + smuggled);
        bool closed = false;
        const std::string got = connection.Receive(5000, &closed, 1000);
        EXPECT_EQ(400, FirstStatus(got)) << shape.label << "\n" << got;
        EXPECT_TRUE(closed) << shape.label << "\n" << got;
        EXPECT_EQ(1, AnswerCount(got)) << shape.label << ": the request behind it was served\n" << got;
        EXPECT_NE(std::string::npos, got.find("\"code\":" + std::to_string(shape.code))) << shape.label << "\n" << got;
    }
    // A tab inside a value is allowed, and keep-alive goes on after a clean request.
    RawSocket clean(port);
    for (int round = 0; round < 2; ++round) {
        clean.Send(Filled(get + "X-Note: a\tb\r\n\r\n", host));
        bool closed = false;
        const std::string got = clean.Receive(5000, &closed, 300);
        EXPECT_EQ(401, FirstStatus(got)) << "round " << round << "\n" << got;
        EXPECT_FALSE(closed) << "round " << round;
    }
    EXPECT_EQ(std::string::npos, served.Log().find("/smuggled")) << served.Log();
}

}  // namespace
}  // namespace qiro::test
