// `qiro-webapi serve` started on a free loopback port over a fresh appliance, and a libcurl
// client for it. The server stops when the object goes (and with the test process).
#pragma once

#include "tests/gtest_helpers/json_text.h"  // Text: compact JSON for bodies and messages
#include "tests/gtest_helpers/temp_folder.h"

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace qiro::test {

// The tests' base state with passwords: "admin" (an administrator, password "admin-pw") and
// "alice" ("alice-pw"), and "bob" without a password.
Json::Value ServedState();

class ServedAppliance {
public:
    // Lays out `state` in a fresh root and starts the server with `options` added.
    explicit ServedAppliance(const std::vector<std::string>& options = {},
                             const Json::Value& state = ServedState());
    ~ServedAppliance();
    ServedAppliance(const ServedAppliance&) = delete;
    ServedAppliance& operator=(const ServedAppliance&) = delete;

    const std::string& Root() const { return root_; }
    const std::string& Url() const { return url_; }  // "http://127.0.0.1:PORT"
    int Pid() const { return pid_; }
    // The server's workers, its direct children.
    std::vector<int> Workers() const;
    // What the server wrote on standard error so far.
    std::string Log() const;
    // The appliance's state, as `dump` prints it.
    Json::Value Dump() const;
    // Sends SIGTERM and waits for the exit (bounded); the exit status, -1 when it did not exit.
    int Stop();
    // Sends SIGKILL to the supervisor alone and reaps it; its workers are left as they are.
    void KillSupervisor();
    // Runs `qiro-webapi ARGS` with `input` on standard input; its exit status (-1 when it
    // was still running after a minute).
    int Command(const std::vector<std::string>& args, const std::string& input = "") const;
    // What the commands wrote on standard error so far.
    std::string CommandLog() const;

private:
    TempFolder scratch_;
    std::string root_;
    std::string url_;
    int pid_ = -1;
};

struct Reply {
    long status = 0;         // 0 when no answer came (the error says why)
    std::string error;
    std::string body;        // decoded when it came gzip-coded
    size_t bodyBytes = 0;    // its size as it came
    Json::Value json;        // the body parsed, null when it is not JSON
    std::map<std::string, std::string> headers;  // names in lower case
    std::vector<std::string> cookies;            // every Set-Cookie, whole
};

struct RequestOptions {
    std::vector<std::string> headers;  // "Name: value"
    std::string interface;             // a local address to send from ("127.0.0.2")
    std::string caFile;                // trusts this certificate (TLS)
    std::string unixSocket;            // connects to this unix socket instead (the URL's host is then the Host)
    long timeoutSeconds = 30;
};

// A client with its own cookies and connection (kept alive between requests).
class Client {
public:
    // Each answer is checked against the server's OpenAPI document (a test failure for what
    // it does not describe), unless `checked` is false.
    explicit Client(std::string baseUrl, RequestOptions options = {}, bool checked = true);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "",
               const std::vector<std::string>& headers = {});
    // POST /api/session; keeps the token of a successful login.
    Reply LogIn(const std::string& user, const std::string& password);
    // POST /api/entry of the settings API with the token header.
    Reply Entry(const std::string& method, const Json::Value& params = Json::Value(Json::objectValue));
    const std::string& Token() const { return token_; }
    // Sends the session cookie and token of `other`'s login from now on, on this client's
    // own connection.
    void UseSessionOf(const Client& other);

private:
    std::string baseUrl_;
    RequestOptions options_;
    void* curl_;
    std::string token_;
    std::string sessionId_;
    bool checked_;
};

}  // namespace qiro::test
