/*
 * Runs the real server as a child process over a scratch appliance and talks to it through
 * libcurl. The constructor lays out the state, spawns the server and polls its log until the
 * listening line gives the URL that clients are built with. Client::Send gathers an answer through
 * the two callbacks, then decodes, parses and checks it. A pid_ of -1 means there is no server
 * left to signal. LogIn has to come before Entry, which sends the token it stored.
 */
#include "tests/http/served_appliance.h"

#include "appliance/standin.h"
#include "tests/http/answer_contract.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/prepared_exec.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace qiro::test {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(45);

// Starts qiro-webapi with `args` and returns; the child dies with the test process.
pid_t Spawn(std::vector<std::string> args, const std::string& errPath) {
    args.insert(args.begin(), QIRO_WEBAPI_PATH);
    // Made before the fork: in the child of a process with several threads only async-signal-safe
    // calls are allowed, and building argument lists allocates memory.
    const PreparedExec program(args, {"QIRO_FAULTS", "QIRO_JOURNAL"});
    // The death signal set in the child is tied to the thread that forks, not to the whole
    // process: when that thread ends the server is killed, so it must outlive the appliance.
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int none = ::open("/dev/null", O_RDWR);
    if (err < 0 || none < 0) _exit(127);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(err, 2);
    program.Exec();
}

// The exit status, or -1 when the process did not exit by itself within `limit`.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// libcurl may hand over a body in several pieces, hence the append. Returning anything but the
// full byte count makes it abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* reply) {
    static_cast<Reply*>(reply)->body.append(data, size * count);
    return size * count;
}

// A gzip-coded body decoded in place, as a client that took gzip reads it.
bool Gunzip(std::string* body) {
    z_stream stream{};
    // Window bits of 15 give the largest window, and adding 16 makes zlib accept only the gzip
    // wrapper.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    std::string plain;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(&(*body)[0]);
    stream.avail_in = static_cast<uInt>(body->size());
    int result = Z_OK;
    // Each pass yields up to 16384 bytes: 40000 plain bytes come as 16384, 16384 and 7232. A
    // truncated body makes inflate stop with Z_BUF_ERROR, which ends the loop and fails the check
    // below; `body` is then left as it came.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        plain.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.avail_in != 0) return false;
    body->swap(plain);
    return true;
}

// libcurl calls this for each header line, including the status line and the closing empty line,
// which have no colon and are skipped. A repeated name keeps its last value in `headers`; for
// Set-Cookie, `cookies` holds them all.
size_t CollectHeader(char* data, size_t size, size_t count, void* reply) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        auto* out = static_cast<Reply*>(reply);
        if (name == "set-cookie") out->cookies.push_back(value);
        out->headers[name] = value;
    }
    return size * count;
}

void InitCurlOnce() {
    // A static local is initialised once even when several threads build clients together, as the
    // concurrency test does.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    ASSERT_TRUE(ready);
}

}  // namespace

Json::Value ServedState() {
    Json::Value state = BaseState();
    // Passwords go in by position, so this depends on BaseState listing admin first and alice
    // second.
    state["users"][0]["password"] = "admin-pw";
    state["users"][1]["password"] = "alice-pw";
    state["users"].append(ParseJson(R"({"name": "bob", "uid": 1026, "gid": 100})"));
    return state;
}

// Only a missing scratch folder throws. A server that does not start is recorded as a test failure
// and leaves Url() empty, which a test can check before going on.
ServedAppliance::ServedAppliance(const std::vector<std::string>& options, const Json::Value& state)
    : scratch_("qiro-http"), root_(scratch_ / "root") {
    if (scratch_.Path().empty()) throw std::runtime_error("cannot make a scratch folder");
    const qiro::standin::Outcome laid = qiro::standin::InitAppliance(root_, state);
    if (!laid.ok) ADD_FAILURE() << "cannot lay out the appliance: " << laid.message;
    std::vector<std::string> args = {"serve", "--root", root_, "--listen", "127.0.0.1:0"};
    if (std::find(options.begin(), options.end(), "--workers") == options.end())
        args.insert(args.end(), {"--workers", "2"});
    // Every test client comes from loopback: the per-address limit is set where it is tested.
    if (std::find(options.begin(), options.end(), "--connections-per-address") == options.end())
        args.insert(args.end(), {"--connections-per-address", "1000"});
    args.insert(args.end(), options.begin(), options.end());
    pid_ = Spawn(args, scratch_ / "server.log");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = Log();
        const size_t at = log.find("listening on ");
        // Waits for the line end so that a half-written URL is not taken. The 13 below is the
        // length of "listening on ".
        if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
            url_ = log.substr(at + 13, log.find('\n', at) - at - 13);
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the server did not start:\n" << Log();
}

ServedAppliance::~ServedAppliance() {
    Stop();
    ForgetContract(url_);
}

std::vector<int> ServedAppliance::Workers() const {
    std::vector<int> pids;
    // Lists the children of the supervisor's main thread at this moment. Once pid_ is -1 the path
    // does not exist and the result is empty.
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    int pid = 0;
    while (children >> pid) pids.push_back(pid);
    return pids;
}

std::string ServedAppliance::Log() const { return ReadFile(scratch_ / "server.log"); }

std::string ServedAppliance::CommandLog() const { return ReadFile(scratch_ / "command.log"); }

Json::Value ServedAppliance::Dump() const {
    Json::Value state;
    const qiro::standin::Outcome dumped = qiro::standin::DumpAppliance(root_, &state);
    EXPECT_TRUE(dumped.ok) << dumped.message;
    return state;
}

int ServedAppliance::Stop() {
    // Besides covering a second call, this keeps -1 away from kill, which would signal every
    // process the user may signal.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const int status = WaitFor(pid_, kStopLimit);
    pid_ = -1;
    return status;
}

void ServedAppliance::KillSupervisor() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Workers() finds nothing from here on, so a test that needs the workers' pids must take them
    // before.
    pid_ = -1;
}

int ServedAppliance::Command(const std::vector<std::string>& args, const std::string& input) const {
    RunOptions options = WithInput(input);
    options.killAfterSeconds = 60;  // a command that would serve for good is not left running
    const CommandResult run = RunWebapi(args, options);
    std::ofstream(scratch_ / "command.log", std::ios::app) << run.err;
    return run.status;
}

Client::Client(std::string baseUrl, RequestOptions options, bool checked)
    : baseUrl_(std::move(baseUrl)), options_(std::move(options)), checked_(checked) {
    InitCurlOnce();
    curl_ = curl_easy_init();
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // cookies kept in memory, per client
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);  // "/a/../b" goes to the server as it is
}

Client::~Client() { curl_easy_cleanup(curl_); }

// The handle keeps its options between requests, so each call sets the method and headers again. A
// transport failure returns early with status 0 and without the contract check.
Reply Client::Send(const std::string& method, const std::string& path, const std::string& body,
                   const std::vector<std::string>& headers) {
    Reply reply;
    const std::string url = baseUrl_ + path;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, options_.timeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET" || method == "HEAD") {
        // Setting HTTPGET turns NOBODY off, so NOBODY has to be set after it for HEAD to work.
        curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl_, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
    } else {
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 0L);
        // libcurl does not copy these bytes; `body` outlives the transfer. The explicit size lets
        // it contain zero bytes.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (!options_.interface.empty()) curl_easy_setopt(curl_, CURLOPT_INTERFACE, options_.interface.c_str());
    if (!options_.caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, options_.caFile.c_str());
    if (!options_.unixSocket.empty()) curl_easy_setopt(curl_, CURLOPT_UNIX_SOCKET_PATH, options_.unixSocket.c_str());
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    // A header without a value removes the one libcurl may add for larger bodies, and with it the
    // wait for "100 Continue".
    list = curl_slist_append(list, "Expect:");
    for (const std::string& header : options_.headers) list = curl_slist_append(list, header.c_str());
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
    const CURLcode code = curl_easy_perform(curl_);
    curl_slist_free_all(list);
    if (code != CURLE_OK) {
        reply.error = curl_easy_strerror(code);
        return reply;
    }
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.bodyBytes = reply.body.size();
    if (reply.headers.count("content-encoding") && reply.headers["content-encoding"] == "gzip" && !Gunzip(&reply.body))
        reply.error = "a gzip body that does not decode";
    try {
        reply.json = ParseJson(reply.body);
    } catch (const std::exception&) {
        reply.json = Json::Value();
    }
    if (checked_) ExpectAnswerInContract(baseUrl_, options_, method, path, reply);
    return reply;
}

Reply Client::LogIn(const std::string& user, const std::string& password) {
    Json::Value body(Json::objectValue);
    body["user"] = user;
    body["password"] = password;
    Reply reply = Send("POST", "/api/session", Text(body));
    if (reply.status != 200) return reply;
    token_ = reply.json["data"]["token"].asString();
    // "qiro_session=abc; Path=/" gives "abc": the name with its equals sign takes 13 characters
    // and the semicolon stands at 16. The id is kept for UseSessionOf; libcurl itself resends this
    // client's own cookies.
    for (const std::string& cookie : reply.cookies)
        if (cookie.rfind("qiro_session=", 0) == 0) sessionId_ = cookie.substr(13, cookie.find(';') - 13);
    return reply;
}

// Copies the login as it stands now, so a later login of `other` is not followed.
void Client::UseSessionOf(const Client& other) {
    token_ = other.token_;
    sessionId_ = other.sessionId_;
    const std::string cookie = "qiro_session=" + sessionId_;
    curl_easy_setopt(curl_, CURLOPT_COOKIE, cookie.c_str());
}

Reply Client::Entry(const std::string& method, const Json::Value& params) {
    Json::Value body(Json::objectValue);
    body["api"] = "QIRO.Vostrel.Settings";
    body["version"] = 1;
    body["method"] = method;
    body["params"] = params;
    // Before a login the token is empty, and libcurl leaves out a header that has no value.
    return Send("POST", "/api/entry", Text(body), {"X-QIRO-Token: " + token_});
}

}  // namespace qiro::test
