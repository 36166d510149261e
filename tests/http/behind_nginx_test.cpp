// The server behind Debian's nginx with the site the package ships: the page and a settings
// change through it over TLS and HTTP/2, and every client known by its own address, however
// it forges X-Forwarded-For, for the throttle, the access log and the history.
#include "tests/http/nginx_in_front.h"
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qiro::test {
namespace {

constexpr int kMostFailures = 40;  // the pair's wait comes long before

std::string SiteFile() { return std::string(QIRO_SOURCE_DIR) + "/packaging/nginx-site.conf"; }

// A served appliance on a unix socket that trusts its peers there, as the site expects.
struct BehindNginx {
    TempFolder sockets{"qiro-sock"};
    std::string socket = sockets / "api.sock";
    ServedAppliance served{{"--listen", "unix:" + socket, "--trusted-proxy", "unix", "--metrics"}};
    NginxInFront nginx{socket, SiteFile()};
};

RequestOptions From(const std::string& address, const BehindNginx& front) {
    RequestOptions options;
    options.interface = address;
    options.caFile = front.nginx.CertificateFile();
    // Whatever a client claims, nginx sets the header itself.
    options.headers = {"X-Forwarded-For: 198.51.100.66", "Forwarded: for=198.51.100.67"};
    return options;
}

// Wrong passwords for alice until the server makes the client wait (429); the last status.
long FailUntilWaiting(Client& client) {
    long status = 0;
    for (int i = 0; i < kMostFailures && status != 429; ++i) status = client.LogIn("alice", "wrong").status;
    return status;
}

long HttpVersionOfPage(const BehindNginx& front) {
    CURL* curl = curl_easy_init();
    const std::string url = front.nginx.HttpsUrl() + "/";
    const std::string ca = front.nginx.CertificateFile();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    long version = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    curl_easy_cleanup(curl);
    return version;
}

TEST(BehindNginx, ThePageAndASettingsChangeGoThroughOverTlsAndHttp2) {
    BehindNginx front;
    ASSERT_TRUE(front.nginx.Running());
    Client browser(front.nginx.HttpsUrl(), From("127.0.0.4", front));
    Reply page = browser.Send("GET", "/");
    ASSERT_EQ(200, page.status) << page.error << page.body << front.nginx.ErrorLog();
    EXPECT_NE(page.headers["content-type"].find("text/html"), std::string::npos);
    EXPECT_NE(page.headers.count("strict-transport-security"), 0u) << "TLS is nginx's, and so is HSTS";
    EXPECT_EQ(CURL_HTTP_VERSION_2_0, HttpVersionOfPage(front));
    // nginx's own redirect, which the server's document does not describe.
    EXPECT_EQ(301, Client(front.nginx.HttpUrl(), {}, false).Send("GET", "/").status) << "plain HTTP only redirects";

    const Reply login = browser.LogIn("admin", "admin-pw");
    ASSERT_EQ(200, login.status) << login.body;
    ASSERT_EQ(2u, login.cookies.size()) << "the session and the known-client cookie";
    for (const std::string& cookie : login.cookies)
        EXPECT_NE(cookie.find("Secure"), std::string::npos) << "the browser's scheme was https: " << cookie;
    // The browser's own Origin, with the host and port it used, passes the Origin rule.
    const std::string origin = "Origin: " + front.nginx.HttpsUrl();
    const Reply patch = browser.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 77})",
                                     {"Content-Type: application/json", "X-QIRO-Token: " + browser.Token(), origin});
    ASSERT_EQ(200, patch.status) << patch.body;
    EXPECT_EQ(77, patch.json["data"]["sharing_default_limit"].asInt()) << patch.body;
    const Reply foreign = browser.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 78})",
                                       {"Content-Type: application/json", "X-QIRO-Token: " + browser.Token(),
                                        "Origin: https://evil.example"});
    EXPECT_EQ(403, foreign.status) << foreign.body;

    const Reply history = browser.Send("GET", "/api/history", "", {"X-QIRO-Token: " + browser.Token()});
    ASSERT_EQ(200, history.status) << history.body;
    ASSERT_GE(history.json["data"]["entries"].size(), 1u) << history.body;
    EXPECT_EQ("127.0.0.4", history.json["data"]["entries"][0]["address"].asString()) << history.body;

    // The metrics are the machine's own: on the socket, not through nginx.
    EXPECT_EQ(404, browser.Send("GET", "/metrics").status);
    RequestOptions local;
    local.unixSocket = front.socket;
    Client onSocket("http://localhost", local);
    const Reply metrics = onSocket.Send("GET", "/metrics");
    ASSERT_EQ(200, metrics.status) << metrics.body;
    EXPECT_NE(metrics.body.find("qiro_http_requests_total{method=\"PATCH\",endpoint=\"/api/settings\",status=\"200\"} 1\n"),
              std::string::npos) << metrics.body;
}

TEST(BehindNginx, TwoClientsBehindItNeverShareAWaitWhateverTheyForge) {
    BehindNginx front;
    ASSERT_TRUE(front.nginx.Running());
    Client attacker(front.nginx.HttpsUrl(), From("127.0.0.2", front));
    ASSERT_EQ(429, FailUntilWaiting(attacker)) << front.served.Log();
    Client other(front.nginx.HttpsUrl(), From("127.0.0.3", front));
    EXPECT_EQ(401, other.LogIn("alice", "wrong").status) << "the attacker's wait is not the other client's";
    EXPECT_EQ(200, other.LogIn("alice", "alice-pw").status);
    EXPECT_EQ(429, attacker.LogIn("alice", "alice-pw").status) << "the attacker still waits";

    // A request's line is written once its answer is out: read them all after the stop.
    EXPECT_EQ(0, front.served.Stop());
    const std::string log = front.served.Log();
    EXPECT_NE(log.find(" 127.0.0.2 POST /api/session 429 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.3 POST /api/session 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find("198.51.100."), std::string::npos) << "a forged hop reached the log:\n" << log;
}

// Without nginx: a peer the server does not trust forges X-Forwarded-For with every request
// and still waits as itself.
TEST(BehindNginx, AForgedForwardedForFromAnUntrustedPeerIsIgnored) {
    ServedAppliance served({"--trusted-proxy", "unix", "--trusted-proxy", "10.0.0.0/8"});
    Client forger(served.Url(), RequestOptions{{}, "127.0.0.2", "", "", 30});
    long status = 0;
    for (int i = 0; i < kMostFailures && status != 429; ++i)
        status = forger.Send("POST", "/api/session", R"({"user": "alice", "password": "wrong"})",
                             {"Content-Type: application/json",
                              "X-Forwarded-For: 198.51.100." + std::to_string(i + 1),
                              "X-Forwarded-Host: evil.example"})
                     .status;
    EXPECT_EQ(429, status) << served.Log();
    EXPECT_EQ(0, served.Stop());
    const std::string log = served.Log();
    EXPECT_NE(log.find(" 127.0.0.2 POST /api/session 429 "), std::string::npos) << log;
    EXPECT_EQ(log.find("198.51.100."), std::string::npos) << log;
}

// A trusted proxy carries many clients over its connections: the per-address limit holds for
// every other peer, not for it.
TEST(BehindNginx, TheConnectionLimitPerAddressSparesATrustedProxyOnly) {
    ServedAppliance served({"--workers", "1", "--connections-per-address", "2", "--trusted-proxy", "127.0.0.2"});
    const int port = PortOfUrl(served.Url());
    const struct {
        const char* from;
        bool fourthServed;
    } cases[] = {{"127.0.0.2", true}, {"127.0.0.3", false}};
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<RawSocket>> held;
        for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawSocket>(port, c.from));
        bool closed = false;
        ASSERT_TRUE(held.back()->Connected());
        held.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::string answer = held.back()->Receive(10000, &closed, 100);
        EXPECT_EQ(c.fourthServed, answer.rfind("HTTP/1.1 200", 0) == 0) << c.from << ": " << answer;
        // The first two of an untrusted peer are served all the same.
        held.front()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(0u, held.front()->Receive(10000, &closed, 100).rfind("HTTP/1.1 200", 0)) << c.from;
    }
}

}  // namespace
}  // namespace qiro::test
