/*
 * Carries settings calls, changes, history and views to the HTTP host over a single libcurl
 * handle. LogIn() creates the transport and stores the session's token; after that every request
 * goes through Send(), and AnswerOf() turns most replies into the Answer the callers expect. Three
 * pieces of state link the calls: etag_, the version of the record last seen, after_, the record
 * the last PATCH answered, and restoring_, which redirects the next Change(). Requests share the
 * handle and these fields, so they must run one after another. Destruction ends the session.
 */
#include "host/settings/http_transport.h"

#include "common/json_text.h"
#include "host/host_errors.h"
#include "host/password_input.h"
#include "host/settings/keyed_change.h"

#include <curl/curl.h>

#include <cctype>
#include <fstream>

namespace qiro::host::settings {

namespace {

// Part of the time below, not added to it: libcurl's total limit covers connecting as well. Both
// limits also hold for the logout in the destructor.
constexpr long kConnectSeconds = 10;
constexpr long kRequestSeconds = 120;

// libcurl delivers a body in pieces, hence the append. Returning a number other than the size
// received would make it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Keeps the value of an ETag header line.
size_t KeepEtag(char* data, size_t size, size_t count, void* etag) {
    // libcurl passes one header line at a time, not null-terminated and with its line end. Header
    // names ignore case, so the name is compared in lower case. The quotes stay part of the value,
    // because If-Match must send it back as it came: `ETag: "7"` keeps `"7"`.
    const std::string line(data, size * count);
    const std::string name = "etag:";
    if (line.size() > name.size()) {
        std::string lower = line.substr(0, name.size());
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name) {
            std::string value = line.substr(name.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
            *static_cast<std::string*>(etag) = value;
        }
    }
    return size * count;
}

// The first line of the file, or of standard input (without echo on a terminal).
bool ReadPassword(const std::string& passwordFile, std::string* password) {
    // An empty file fails, while an empty first line counts as an empty password. The carriage
    // return is dropped so that a file with Windows line ends gives the same password.
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile);
        if (!in || !std::getline(in, *password)) return false;
        if (!password->empty() && password->back() == '\r') password->pop_back();
        return true;
    }
    return qiro::host::ReadPasswordLine(password);
}

// Overwrites the characters first, as clear() by itself just resets the length.
void Wipe(std::string* secret) {
    for (char& c : *secret) c = '\0';
    secret->clear();
}

// hostError without a code marks a failure on this side of the connection, as opposed to a refusal
// that the server sent with its code.
qiro::host::Answer NoAnswer(const std::string& message) {
    qiro::host::Answer answer;
    answer.hostError = true;
    answer.message = message;
    return answer;
}

}  // namespace

// Trailing slashes go because the request paths begin with one. Options set here stay on the
// handle for all requests; Send() sets those that vary. If the handle cannot be created, curl_
// stays null, and LogIn() checks that before sending anything.
HttpTransport::HttpTransport(std::string url, const std::string& caFile) : url_(std::move(url)) {
    while (!url_.empty() && url_.back() == '/') url_.pop_back();
    curl_ = curl_easy_init();
    if (!curl_) return;
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // keeps the session cookie in memory only
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestSeconds);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

HttpTransport::~HttpTransport() {
    // token_ is set after a successful login and not before, so a failed one sends no logout. The
    // token must outlive this request, which carries it, and the handle must outlive both. The
    // reply is ignored: a failed logout goes unreported.
    if (!token_.empty()) Send("DELETE", "/api/session", "");
    Wipe(&token_);
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::unique_ptr<HttpTransport> HttpTransport::LogIn(const std::string& url, const std::string& user,
                                                    const std::string& passwordFile, const std::string& caFile,
                                                    qiro::host::Answer* refusal) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<HttpTransport> transport(new HttpTransport(url, caFile));
    if (!transport->curl_) {
        *refusal = NoAnswer("cannot start the HTTP client");
        return nullptr;
    }
    Json::Value login(Json::objectValue);
    login["user"] = user;
    std::string password;
    if (!ReadPassword(passwordFile, &password)) {
        *refusal = NoAnswer("no password given");
        return nullptr;
    }
    login["password"] = password;
    Wipe(&password);
    std::string body = qiro::common::JsonText(login);
    login["password"] = "";
    const Reply reply = transport->Send("POST", "/api/session", body);
    // Comes after Send() has returned, since libcurl reads the body in place during the transfer.
    Wipe(&body);
    qiro::host::Answer answer = AnswerOf(reply);
    // Covers three cases: no usable answer, a refusal with a code, and a success without a token.
    // The first two are handed on as they are; the third would look like a success and so gets a
    // message of its own.
    if (answer.hostError || answer.code != 0 || !answer.data["token"].isString()) {
        if (!answer.hostError && answer.code == 0) answer = NoAnswer("the login answered no token");
        *refusal = answer;
        return nullptr;
    }
    transport->token_ = answer.data["token"].asString();
    return transport;
}

// Runs one request and waits for it. The handle remembers its options, so whatever differs between
// requests is set anew each time, or the previous request's value would apply.
HttpTransport::Reply HttpTransport::Send(const char* method, const std::string& path, const std::string& body,
                                         const std::string& ifMatch) {
    CURL* curl = static_cast<CURL*>(curl_);
    Reply reply;
    const std::string address = url_ + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string tokenHeader;
    if (!token_.empty()) {
        tokenHeader = "X-QIRO-Token: " + token_;
        headers = curl_slist_append(headers, tokenHeader.c_str());
    }
    const std::string ifMatchHeader = "If-Match: " + ifMatch;
    if (!ifMatch.empty()) headers = curl_slist_append(headers, ifMatchHeader.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);  // drops the body of the request before
    // Changes just the method word. The kind of request comes from the other options: HTTPGET
    // leaves GET and DELETE without a body, and POSTFIELDS switches to sending one, also under the
    // name PATCH.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (std::string(method) == "POST" || std::string(method) == "PATCH") {
        // libcurl keeps the pointer and makes no copy, so `body` must live until the transfer
        // ends. The explicit size lets an empty body, as a restore sends, go out with length 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepEtag);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.etag);
    const CURLcode result = curl_easy_perform(curl);
    // Detached before it is freed, or the handle would keep a pointer to a list that is gone.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    Wipe(&tokenHeader);
    // status stays 0 on this path, which is how AnswerOf() recognises that no answer came.
    if (result != CURLE_OK) {
        reply.error = std::string("no answer from ") + url_ + ": " + curl_easy_strerror(result);
        return reply;
    }
    // A status such as 403 does not count as a transfer error for libcurl by default, so refusals
    // arrive here with their body.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

// A reply as the runner would have answered: a refusal of the host (any status but 200)
// carries the host's code.
qiro::host::Answer HttpTransport::AnswerOf(const Reply& reply) {
    if (reply.status == 0) return NoAnswer(reply.error);
    Json::Value document;
    if (!qiro::common::ParseJsonText(reply.body, &document) || !document.isObject() || !document["success"].isBool())
        return NoAnswer("the server answered HTTP " + std::to_string(reply.status) + " without an answer document");
    qiro::host::Answer answer;
    // The status tells whose code it is. With success false and code 5, status 200 gives the API's
    // code 5, and status 403 gives the host's code 5 with hostError set and a message naming 403.
    answer.hostError = reply.status != 200;
    if (document["success"].asBool()) {
        answer.data = document["data"];
        return answer;
    }
    answer.code = document["error"]["code"].asInt();
    answer.data = document["error"]["errors"];
    answer.report = document["host"];
    if (answer.hostError) answer.message = "the server refused the request (HTTP " + std::to_string(reply.status) + ")";
    return answer;
}

qiro::host::Answer HttpTransport::Call(const std::string& method, const Json::Value& params) {
    Json::Value entry(Json::objectValue);
    entry["api"] = kSettingsApi;
    entry["version"] = kSettingsVersion;
    entry["method"] = method;
    entry["params"] = params;
    // Forgets the record of an earlier PATCH, which RecordAfterSet() would otherwise return for
    // this call.
    after_ = Json::Value();
    // A "set" names the version last seen, so that the server can refuse it when the record has
    // changed since. Other methods send no If-Match, nor does a "set" before any ETag was
    // received.
    const Reply reply = Send("POST", "/api/entry", qiro::common::JsonText(entry), method == "set" ? etag_ : "");
    // A reply without an ETag leaves the known version in place.
    if (!reply.etag.empty()) etag_ = reply.etag;
    return AnswerOf(reply);
}

qiro::host::Answer HttpTransport::Change(const std::vector<Json::Value>& sets) {
    // While a restore is pending, `sets` is not sent: the server brings back the entry from its
    // own history. With entry 12 and restoringBefore_ set, the path is
    // /api/history/12/restore-before.
    if (restoring_ == 0) return SettingsTransport::Change(sets);
    const std::string path =
        "/api/history/" + std::to_string(restoring_) + (restoringBefore_ ? "/restore-before" : "/restore");
    // Cleared before sending, so a restore is tried once and the next change is an ordinary one
    // even if this one fails. The path above already holds the id.
    restoring_ = 0;
    after_ = Json::Value();
    const Reply reply = Send("POST", path, "", etag_);
    if (!reply.etag.empty()) etag_ = reply.etag;
    return AnswerOf(reply);
}

qiro::host::Answer HttpTransport::ChangeKeys(const KeyedChange& change, const Accounts& accounts) {
    after_ = Json::Value();
    // Goes without If-Match: the expected values in the body do the checking, key by key, so a
    // change elsewhere in the record need not stand in the way.
    const Reply reply = Send("PATCH", "/api/settings", qiro::common::JsonText(PatchBody(change, accounts)));
    if (!reply.etag.empty()) etag_ = reply.etag;
    qiro::host::Answer answer = AnswerOf(reply);
    // On a failure after_ stays null, so RecordAfterSet() has nothing to return.
    if (answer.hostError || answer.code != 0) return answer;
    // The PATCH answers the record after; the change answers as a "set" does, without it.
    after_ = answer.data.isObject() ? answer.data : Json::Value();
    answer.data = Json::Value();
    return answer;
}

// Has a value after a successful ChangeKeys() that answered an object, until the next Call() or
// change resets it.
std::optional<Json::Value> HttpTransport::RecordAfterSet() {
    if (!after_.isObject()) return std::nullopt;
    return after_;
}

qiro::host::Result<Json::Value> HttpTransport::GetData(const std::string& path) {
    // The reply's ETag is dropped on purpose of the version check: etag_ keeps describing the
    // settings record and not a history document.
    const qiro::host::Answer answer = AnswerOf(Send("GET", path, ""));
    if (!answer.hostError && answer.code == 0) return answer.data;
    // The code is passed on just for host errors, because Status::Code() stands for the host's
    // codes. An API code 5 appears in the message alone, and Code() is 0.
    return qiro::host::Failure(answer.message.empty() ? "the server answered code " + std::to_string(answer.code)
                                                    : answer.message,
                             answer.hostError ? answer.code : 0);
}

qiro::host::Result<Json::Value> HttpTransport::ReadHistory(int count) {
    qiro::host::Result<Json::Value> data = GetData("/api/history?count=" + std::to_string(count));
    if (!data.Ok()) return data;
    // An answer without a list of entries has nothing more to say.
    if (!data.Value()["entries"].isArray()) return qiro::host::Failure(std::string());
    return data.Value()["entries"];
}

qiro::host::Result<Json::Value> HttpTransport::ReadHistoryEntry(long long id) {
    qiro::host::Result<Json::Value> data = GetData("/api/history/" + std::to_string(id));
    // Said as in process: the id, not the status.
    if (!data.Ok() && data.GetStatus().Code() == qiro::host::kHostNoSuchHistoryEntry)
        return qiro::host::Failure("the history has no entry " + std::to_string(id), data.GetStatus().Code());
    return data;
}

qiro::host::Answer HttpTransport::ReadView(qiro::host::ViewKind kind, const std::string& name) {
    // Escaping keeps the name a single path segment: "a/b" becomes "a%2Fb". The result belongs to
    // libcurl and is released once `path` has its copy.
    char* escaped = curl_easy_escape(static_cast<CURL*>(curl_), name.c_str(), static_cast<int>(name.size()));
    if (!escaped) return NoAnswer("cannot write the request");
    const std::string path = std::string(kind == qiro::host::ViewKind::kUser ? "/api/users/" : "/api/groups/") +
                             escaped + "/settings-view";
    curl_free(escaped);
    return AnswerOf(Send("GET", path, ""));
}

// Does not fail: whatever goes wrong, the answer is an empty table marked partial, in which "1005"
// resolves to 1005 while a name stays unknown until someone adds it.
qiro::host::Result<Accounts> HttpTransport::ReadAccounts() {
    const Reply reply = Send("GET", "/api/accounts", "");
    Json::Value document;
    if (reply.status == 200 && qiro::common::ParseJsonText(reply.body, &document) && document["success"].asBool())
        return Accounts::FromState(document["data"]);
    Accounts partial;
    partial.SetPartial();
    return partial;
}

}  // namespace qiro::host::settings
