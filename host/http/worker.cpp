#include "host/http/worker.h"

#include "host/seams/accounts.h"
#include "host/http/access_log.h"
#include "host/http/answer_compression.h"
#include "host/http/client_address.h"
#include "host/http/connection_handoff.h"
#include "host/http/hashing_pool.h"
#include "host/http_errors.h"
#include "host/http/request_head.h"
#include "host/http/responses.h"
#include "host/http/endpoints.h"
#include "host/http/router.h"
#include "host/history/recorded_set.h"
#include "host/http/served_metrics.h"
#include "host/http/worker_count.h"
#include "host/log_line.h"
#include "host/settings/schema_record_forms.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <map>
#include <set>
#include <thread>

namespace qiro::host {

namespace {

constexpr size_t kConnectionMemoryLimit = 64 * 1024;  // headers and read buffer of a connection
constexpr long kDrainPollMicroseconds = 10000;
constexpr int kAcceptPollMs = 100;

struct WorkerState {
    const WorkerSetup* setup = nullptr;
    ServerContext context;
    // The same with Secure cookies, for requests a trusted proxy received over TLS. It lives as
    // long as the worker: a login's answer is finished after its hash, past the request's call.
    ServerContext contextBehindTls;
    std::atomic<int> inFlight{0};
    std::atomic<bool> stopping{false};
    // Its quota is reached: the supervisor has been told to hand it no more connections, and
    // every answer from now on closes its connection.
    std::atomic<bool> retiring{false};
    int stopWake[2] = {-1, -1};  // a pipe: written once, the acceptor stops waiting at once
    std::unique_ptr<HeadDeadlines> heads;
    std::unique_ptr<HashingPool> hashing;
    long handled = 0;  // only the server thread counts
    bool unixListener = false;  // the listening socket is a unix one
    // Only the server thread touches these: connections whose request target held a control
    // character, and connections that answered a refusal after which nothing more is read.
    std::set<const void*> unclean;
    std::set<const void*> closing;
    // The logins of each client address, first the one being checked: one at a time per
    // address, as when the server thread hashed, so that a client's logins run in turn and
    // never count against each other's throttle while in flight.
    std::map<std::string, std::deque<MHD_Connection*>> loginTurns;
};

// What one request gathers between the library's calls.
struct Exchange {
    HttpRequest request;
    bool tooLarge = false;
    bool closeAfter = false;  // refused before its body: the connection is not reused
    bool tooSlow = false;     // its body came too slowly: answered 408, the rest is dropped
    uint32_t headAt = 0;      // MonotonicTenths() when its head was in
    uint64_t declared = 0;    // its Content-Length; 0 when chunked
    std::shared_ptr<DeferredAnswer> deferred;  // its answer waits on a password check
    std::atomic<bool> deferredDone{false};     // the check has run: the answer can be finished
    bool inLoginTurns = false;                 // queued in its address's loginTurns
    timespec started{};
    int status = 0;
    std::string user;
    RequestHead head;      // the headers as received, in order
    ClientOrigin origin;   // who sent it, as ClientOriginOf decides
};

double MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) * 1e3 +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
}

const sockaddr* ClientSockaddr(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? info->client_addr : nullptr;
}

int ConnectionFd(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

std::string Lookup(MHD_Connection* connection, MHD_ValueKind kind, const char* name, bool* present = nullptr) {
    const char* value = MHD_lookup_connection_value(connection, kind, name);
    if (present) *present = value != nullptr;
    return value ? value : "";
}

// Takes no more connections: the supervisor is told once (and then shuts its end of the
// channel, after any connection it handed over before it heard).
void Retire(WorkerState& state) {
    if (state.retiring.exchange(true)) return;
    if (!SendOnChannel(state.setup->channel, ChannelKind::kRetiring))
        WriteLogLine("qiro-webapi: a worker could not tell the supervisor it retires");
}

MHD_Result Send(MHD_Connection* connection, WorkerState& state, Exchange& exchange, const HttpAnswer& answer) {
    // After a 400 the rest of what the client sent cannot be trusted to start a request.
    if (answer.status == 400) exchange.closeAfter = true;
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    for (const auto& header : SecurityHeaders()) {
        const bool replaced = std::any_of(answer.headers.begin(), answer.headers.end(),
                                          [&](const auto& own) { return own.first == header.first; });
        if (!replaced) MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    }
    MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
    for (const auto& header : answer.headers)
        MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    if (state.context.tls) MHD_add_response_header(response, "Strict-Transport-Security", kStrictTransportSecurity);
    // The answer that reaches the worker's quota is the last on its connection too: the worker
    // is about to stop, and a client must not send another request on a connection it closes.
    // The supervisor hears of it before the client can have the answer and connect again.
    if (state.handled + 1 >= state.setup->options->workerRequests) Retire(state);
    // While the worker stops, no connection is kept open for another request.
    if (state.stopping.load() || state.retiring.load() || exchange.tooLarge || exchange.closeAfter)
        MHD_add_response_header(response, "Connection", "close");
    exchange.status = answer.status;
    exchange.user = answer.user;
    // Counted before the client can have the answer, so that a count it is sure of is there.
    if (state.setup->metrics)
        CountServed(*state.setup->metrics, exchange.request, answer.status, MillisecondsSince(exchange.started) / 1e3);
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned int>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

// A declared length over the limit is refused before the body is read.
bool DeclaresTooLarge(MHD_Connection* connection, size_t limit) {
    const std::string length = Lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length.empty()) return false;
    char* end = nullptr;
    const unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
    return *end != '\0' || declared > limit;
}

uint32_t BodyBaseTenths(const WorkerState& state) {
    return static_cast<uint32_t>(state.setup->options->headTimeoutSeconds) * 10;
}

// libmicrohttpd takes no answer while a body is still coming in: the worker writes the 408
// onto the socket itself (on the library's own thread, which is reading, not writing) and
// shuts the socket down, so that the library's next read ends the connection. Under TLS the
// bytes would have to be sealed by the library: the connection is only shut down.
void AnswerTooSlowAndClose(MHD_Connection* connection, WorkerState& state, Exchange& exchange) {
    const HttpAnswer answer = HostRefusal(kHttpBodyTooSlow);
    exchange.status = answer.status;
    const int fd = ConnectionFd(connection);
    if (!state.context.tls) {
        std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                            MHD_get_reason_phrase_for(static_cast<unsigned int>(answer.status)) +
                            "\r\nConnection: close\r\nContent-Type: " + answer.contentType +
                            "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
        for (const auto& header : SecurityHeaders()) bytes += header.first + ": " + header.second + "\r\n";
        bytes += "\r\n" + answer.body;
        ssize_t ignored = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)ignored;
    }
    // Only the sending side: the client reads the answer before it sees the close (a reset
    // could drop it); one that goes on sending is shut down at the body's deadline.
    state.closing.insert(connection);
    ::shutdown(fd, SHUT_WR);
    state.heads->Disarm(connection, MonotonicTenths());  // read in a second, or shut down
}

// The head is in: a body, when one follows, is due by its length (a chunked one by what has
// come so far, checked again with each piece).
void StartBodyDeadline(MHD_Connection* connection, WorkerState& state, Exchange& exchange) {
    exchange.headAt = MonotonicTenths();
    const std::string length = Lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    bool chunked = false;
    Lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING, &chunked);
    exchange.declared = std::strtoull(length.c_str(), nullptr, 10);
    if (!chunked && exchange.declared == 0) return;
    state.heads->Disarm(connection, BodyDue(exchange.headAt, exchange.declared, BodyBaseTenths(state)));
}

// Whether the body, `received` bytes of it so far, is past its due time; the deadline of a
// chunked one moves on with what came.
bool BodyOverdue(MHD_Connection* connection, WorkerState& state, const Exchange& exchange, uint64_t received) {
    const uint32_t due = BodyDue(exchange.headAt, std::max(exchange.declared, received), BodyBaseTenths(state));
    if (MonotonicTenths() > due) return true;
    if (received > exchange.declared) state.heads->Disarm(connection, due);
    return false;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<RequestHead*>(cls)->headers.emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

// The refusal of a request whose head is unsafe to serve, and whether it may be served.
bool HeadAccepted(MHD_Connection* connection, WorkerState& state, Exchange& exchange, HttpAnswer* refusal) {
    RequestHead head = exchange.head;
    head.targetClean = state.unclean.erase(connection) == 0;
    HeadRules rules;
    rules.tls = state.context.tls;
    rules.serverNames = state.setup->options->serverNames;
    ApplyForwardedHost(exchange.origin, &head, &rules);
    return CheckHead(head, rules, refusal, &exchange.closeAfter);
}

MHD_Result KeepArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
    (*static_cast<std::map<std::string, std::string>*>(cls))[key] = value ? value : "";
    return MHD_YES;
}

Exchange* BeginExchange(MHD_Connection* connection, WorkerState& state, const char* url, const char* method,
                        const char* version) {
    auto* exchange = new Exchange;
    clock_gettime(CLOCK_MONOTONIC, &exchange->started);
    exchange->request.method = method;
    exchange->request.path = url;
    exchange->head.method = method;
    exchange->head.version = version ? version : "";
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &exchange->head);
    exchange->origin = ClientOriginOf(ClientSockaddr(connection), exchange->head.headers, *state.setup->trusted);
    exchange->request.clientAddress = exchange->origin.address;
    exchange->request.sessionCookie = Lookup(connection, MHD_COOKIE_KIND, kSessionCookie);
    exchange->request.knownClientCookie = Lookup(connection, MHD_COOKIE_KIND, kKnownClientCookie);
    exchange->request.token = Lookup(connection, MHD_HEADER_KIND, kTokenHeader, &exchange->request.hasToken);
    exchange->request.ifMatch = Lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_MATCH,
                                       &exchange->request.hasIfMatch);
    exchange->request.channel = Lookup(connection, MHD_HEADER_KIND, kChannelHeader);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, KeepArgument, &exchange->request.query);
    exchange->request.acceptEncoding = Lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    exchange->request.ifNoneMatch = Lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    state.inFlight.fetch_add(1);
    return exchange;
}

HttpAnswer Answer(WorkerState& state, Exchange& exchange) {
    if (exchange.tooLarge) return HostRefusal(kHttpBodyTooLarge);
    if (IsMetricsRequest(exchange.request, exchange.head.headers, state.setup->metrics))
        return MetricsAnswer(*state.setup->metrics);
    // The supervisor ends this worker if the answer takes longer than the request timeout.
    state.setup->slot->busySince.store(MonotonicTenths());
    state.context.sessions->Refresh();
    // Behind a TLS proxy the session cookie is Secure as it would be under our own TLS.
    const bool behindTls = !state.context.tls && exchange.origin.proto == "https";
    HttpAnswer answer = Route(exchange.request, behindTls ? state.contextBehindTls : state.context);
    CompressForClient(exchange.request, &answer);
    state.setup->slot->busySince.store(0);
    return answer;
}

HttpAnswer BusyAnswer() {
    HttpAnswer answer = HostRefusal(kHttpBusy);
    answer.headers.emplace_back("Retry-After", "1");
    return answer;
}

// Suspends the connection while a hashing thread runs the answer's slow part; the library
// calls OnRequest again once the thread has resumed it. A full queue answers 503 at once.
MHD_Result Defer(MHD_Connection* connection, WorkerState& state, Exchange& exchange, const HttpAnswer& answer) {
    if (!state.hashing->HasRoom()) return Send(connection, state, exchange, BusyAnswer());
    exchange.deferred = answer.deferred;
    MHD_suspend_connection(connection);
    const std::shared_ptr<DeferredAnswer> deferred = answer.deferred;
    Exchange* waiting = &exchange;
    // Never refused: the room was seen above on this thread, the pool's only producer.
    state.hashing->Submit([deferred, waiting, connection] {
        deferred->work();
        waiting->deferredDone.store(true);
        MHD_resume_connection(connection);
    });
    return MHD_YES;
}

bool IsLogin(const HttpRequest& request) {
    const int row = EndpointRowOf(request.method, request.path);
    return row >= 0 && IsLoginRow(Endpoints()[static_cast<size_t>(row)]);
}

// Whether this login's turn has come; one that must wait is suspended until the login before it
// from its address has been answered.
bool LoginTurnHasCome(MHD_Connection* connection, WorkerState& state, Exchange& exchange) {
    std::deque<MHD_Connection*>& turns = state.loginTurns[exchange.request.clientAddress];
    if (!exchange.inLoginTurns) {
        exchange.inLoginTurns = true;
        turns.push_back(connection);
    }
    if (turns.front() == connection) return true;
    MHD_suspend_connection(connection);
    return false;
}

// The login of `connection` is over: the next one from its address, if any, goes on.
void EndLoginTurn(MHD_Connection* connection, WorkerState& state, Exchange& exchange) {
    if (!exchange.inLoginTurns) return;
    exchange.inLoginTurns = false;
    const auto found = state.loginTurns.find(exchange.request.clientAddress);
    if (found == state.loginTurns.end()) return;
    std::deque<MHD_Connection*>& turns = found->second;
    const bool wasFirst = !turns.empty() && turns.front() == connection;
    turns.erase(std::remove(turns.begin(), turns.end(), connection), turns.end());
    if (turns.empty()) state.loginTurns.erase(found);
    else if (wasFirst) MHD_resume_connection(turns.front());
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char* uploadData, size_t* uploadSize, void** context) {
    WorkerState& state = *static_cast<WorkerState*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (!exchange) {
        // Whatever follows a refusal that closes its connection is not read as a request.
        if (state.closing.count(connection)) return MHD_NO;
        exchange = BeginExchange(connection, state, url, method, version);
        *context = exchange;
        state.heads->Disarm(connection);
        HttpAnswer refusal;
        if (!HeadAccepted(connection, state, *exchange, &refusal))
            return Send(connection, state, *exchange, refusal);
        if (!DeclaresTooLarge(connection, state.setup->options->bodyLimitBytes)) {
            StartBodyDeadline(connection, state, *exchange);
            return MHD_YES;
        }
        exchange->tooLarge = true;
        return Send(connection, state, *exchange, HostRefusal(kHttpBodyTooLarge));
    }
    if (*uploadSize != 0 && exchange->tooSlow) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (*uploadSize != 0 && exchange->status == 0 &&
        BodyOverdue(connection, state, *exchange, exchange->request.body.size() + *uploadSize)) {
        *uploadSize = 0;
        exchange->tooSlow = true;
        std::string().swap(exchange->request.body);
        AnswerTooSlowAndClose(connection, state, *exchange);
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        if (!exchange->tooLarge && *uploadSize > state.setup->options->bodyLimitBytes - exchange->request.body.size()) {
            exchange->tooLarge = true;
            std::string().swap(exchange->request.body);
        }
        if (!exchange->tooLarge) exchange->request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (exchange->status != 0) return MHD_YES;  // answered early
    if (exchange->deferred) {
        if (!exchange->deferredDone.load()) return MHD_YES;
        const HttpAnswer finished = exchange->deferred->finish();
        exchange->deferred.reset();
        return Send(connection, state, *exchange, finished);
    }
    state.heads->Disarm(connection);  // the whole body is in
    if (IsLogin(exchange->request) && !LoginTurnHasCome(connection, state, *exchange)) return MHD_YES;
    // A full hashing queue turns a login away before the throttle counts it: nothing was tried.
    // Only this thread submits, so the room seen here is there when the login is deferred.
    if (IsLogin(exchange->request) && !state.hashing->HasRoom())
        return Send(connection, state, *exchange, BusyAnswer());
    const HttpAnswer answer = Answer(state, *exchange);
    if (answer.deferred) return Defer(connection, state, *exchange, answer);
    return Send(connection, state, *exchange, answer);
}

void OnCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    WorkerState& state = *static_cast<WorkerState*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (!exchange) return;
    *context = nullptr;
    EndLoginTurn(connection, state, *exchange);
    if (exchange->closeAfter || exchange->tooLarge) {
        // libmicrohttpd may keep a connection open after an early answer despite its
        // "Connection: close": the server ends it itself once the answer is out.
        state.closing.insert(connection);
        ::shutdown(ConnectionFd(connection), SHUT_WR);
    } else {
        state.heads->Arm(connection, ConnectionFd(connection), ClientSockaddr(connection));  // the next request's head
    }
    WriteAccessLine(AccessRecord{exchange->request.clientAddress, exchange->request.method,
                                 exchange->request.path, exchange->status,
                                 MillisecondsSince(exchange->started), exchange->user});
    delete exchange;
    state.inFlight.fetch_sub(1);
    // A worker is replaced after its quota: the main thread stops it.
    if (++state.handled == state.setup->options->workerRequests) ::kill(::getpid(), SIGUSR1);
}

// The per-address count a peer's connections go to; -1 for none: a trusted proxy carries many
// clients' requests, which the proxy's own limits hold.
int LimitBucket(const WorkerSetup& setup, const sockaddr* peer) {
    return setup.trusted->TrustsPeer(peer) ? -1 : AddressBucket(peer);
}

// A connection counts from its accept (the server may start it only after the request it is
// busy with) to its close.
void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    WorkerState& state = *static_cast<WorkerState*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        state.heads->Arm(connection, ConnectionFd(connection), ClientSockaddr(connection));
        return;
    }
    state.heads->Forget(connection);
    state.unclean.erase(connection);
    state.closing.erase(connection);
    const int bucket = LimitBucket(*state.setup, ClientSockaddr(connection));
    if (bucket >= 0) state.setup->slot->addresses.open[bucket].fetch_sub(1);
    state.setup->slot->connections.fetch_sub(1);
}

// Open connections from the addresses of `bucket`, over every worker.
int OpenFromAddress(const WorkerSetup& setup, int bucket) {
    int open = 0;
    for (int i = 0; i < setup.slotCount; ++i) open += setup.slots[i].addresses.open[bucket].load();
    return open;
}

// A connection accepted while its address held all its connections: a connection of that
// address that has just ended may not be counted off yet, so it waits a moment for a slot.
struct HeldConnection {
    int fd;
    sockaddr_storage address;
    socklen_t length;
    int bucket;
    uint32_t until;  // MonotonicTenths(); closed unless a slot is free by then
};

constexpr size_t kMostHeld = 64;       // more waiting connections are closed at once
constexpr uint32_t kHoldTenths = 10;   // how long one waits for its address's slot
constexpr int kHeldPollMs = 10;

// Hands `fd`, its address's slot claimed, to the server (the supervisor counted it for this
// worker as it handed it over).
void AddConnection(MHD_Daemon* daemon, const WorkerSetup& setup, const HeldConnection& held) {
    // The server owns the socket from here, and closes it when it cannot take it.
    if (MHD_add_connection(daemon, held.fd, reinterpret_cast<const sockaddr*>(&held.address), held.length) != MHD_YES) {
        setup.slot->connections.fetch_sub(1);
        if (held.bucket >= 0) setup.slot->addresses.open[held.bucket].fetch_sub(1);
    }
}

// Closes a connection the server never had, counted off this worker.
void Refuse(const WorkerSetup& setup, const HeldConnection& held) {
    ::close(held.fd);
    setup.slot->connections.fetch_sub(1);
}

// Counts one more connection of the address of `bucket` when that keeps it within its limit
// over every worker. The count is taken before the sum is read, so that two workers accepting
// from one address at once never both take its last slot (both may back off instead).
bool ClaimAddressSlot(const WorkerSetup& setup, int bucket) {
    if (bucket < 0) return true;
    setup.slot->addresses.open[bucket].fetch_add(1);
    if (OpenFromAddress(setup, bucket) <= setup.options->connectionsPerAddress) return true;
    setup.slot->addresses.open[bucket].fetch_sub(1);
    return false;
}

// The held connections whose slot is free are served, those past their time closed.
void ServeHeld(MHD_Daemon* daemon, const WorkerSetup& setup, std::vector<HeldConnection>& held) {
    const uint32_t now = MonotonicTenths();
    std::vector<HeldConnection> still;
    for (const HeldConnection& one : held) {
        if (ClaimAddressSlot(setup, one.bucket)) AddConnection(daemon, setup, one);
        else if (now >= one.until) Refuse(setup, one);
        else still.push_back(one);
    }
    held.swap(still);
}

// A connection the supervisor handed over. One address holds at most its share of every
// worker's connections: more wait a moment for one of its own to end, and are closed after
// that, before they cost a slot.
void TakeConnection(MHD_Daemon* daemon, const WorkerSetup& setup, int fd, std::vector<HeldConnection>& held) {
    HeldConnection one{};
    one.fd = fd;
    one.length = sizeof one.address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&one.address), &one.length) != 0) {
        Refuse(setup, one);  // the client is already gone
        return;
    }
    one.bucket = LimitBucket(setup, reinterpret_cast<sockaddr*>(&one.address));
    one.until = MonotonicTenths() + kHoldTenths;
    if (ClaimAddressSlot(setup, one.bucket)) AddConnection(daemon, setup, one);
    else if (held.size() < kMostHeld) held.push_back(one);
    else Refuse(setup, one);
}

// Reads what the supervisor sent; false once it has closed its end (it hands nothing more).
bool ReadChannel(MHD_Daemon* daemon, WorkerState& state, std::vector<HeldConnection>& held) {
    for (;;) {
        const ChannelPacket packet = ReceiveFromChannel(state.setup->channel);
        if (packet.outcome == ChannelPacket::Outcome::kNothing) return true;
        if (packet.outcome == ChannelPacket::Outcome::kClosed) return false;
        // Said before anything is read from it: a connection this worker dies before it
        // says so of is handed to another worker whole.
        if (packet.kind == ChannelKind::kConnection && packet.fd >= 0) {
            SendOnChannel(state.setup->channel, ChannelKind::kTaken);
            TakeConnection(daemon, *state.setup, packet.fd, held);
        }
        // Every worker is full and a connection waits: the slowest of this one's connections
        // that still wait for a head or a body makes room.
        if (packet.kind == ChannelKind::kMakeRoom) state.heads->ShutSlowest();
    }
}

// Takes the connections the supervisor hands over and gives them to the server, until the
// worker stops, or until the supervisor, told that the worker retires, has handed its last
// (the held ones served or closed by then).
void AcceptConnections(MHD_Daemon* daemon, WorkerState& state) {
    std::vector<HeldConnection> held;
    bool handing = true;
    while (!state.stopping.load() && (handing || !held.empty())) {
        state.heads->ShutOverdue();
        ServeHeld(daemon, *state.setup, held);
        pollfd waiting[] = {{handing ? state.setup->channel : -1, POLLIN, 0}, {state.stopWake[0], POLLIN, 0}};
        if (::poll(waiting, 2, held.empty() ? kAcceptPollMs : kHeldPollMs) <= 0 || waiting[1].revents) continue;
        if (waiting[0].revents) handing = ReadChannel(daemon, state, held);
    }
    for (const HeldConnection& one : held) Refuse(*state.setup, one);
}

// The target as sent, before unescaping: a control character in it is refused with the head.
void* OnRequestTarget(void* cls, const char* target, MHD_Connection* connection) {
    WorkerState& state = *static_cast<WorkerState*>(cls);
    if (!TargetIsClean(target ? target : "")) state.unclean.insert(connection);
    return nullptr;
}

// The library cannot tell a unix socket handed to it from a TCP one, and says on every
// answer that it could not set TCP options there (which a unix socket has no need of).
bool OnlyAboutTcpOptions(const char* text) {
    for (const char* prefix : {"Setting TCP_", "Failed to push the data from buffers to the network"})
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

void OnLibraryError(void* cls, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (static_cast<const WorkerState*>(cls)->unixListener && OnlyAboutTcpOptions(text)) return;
    std::string line = std::string("qiro-webapi: http: ") + text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    WriteLogLine(line);
}

MHD_Daemon* StartDaemon(const WorkerSetup& setup, WorkerState& state) {
    const ServeOptions& options = *setup.options;
    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ITC | MHD_USE_ERROR_LOG |
                         MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME;
    const bool tls = !setup.certificatePem.empty();
    if (tls) flags |= MHD_USE_TLS;
    MHD_OptionItem tlsOptions[] = {
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(setup.certificatePem.c_str())},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(setup.keyPem.c_str())},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(options.tlsPriorities.c_str())},
        {MHD_OPTION_END, 0, nullptr},
    };
    MHD_OptionItem noOptions[] = {{MHD_OPTION_END, 0, nullptr}};
    return MHD_start_daemon(
        flags, 0, nullptr, nullptr, OnRequest, &state,
        MHD_OPTION_EXTERNAL_LOGGER, OnLibraryError, &state,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned int>(options.connectionLimit),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(options.connectionTimeoutSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryLimit,
        // Per worker: the acceptor holds the limit over all of them.
        // (None when a proxy's address is trusted: its connections are not one client's.)
        MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        setup.trusted->TrustsIpPeers() ? 0u : static_cast<unsigned int>(options.connectionsPerAddress),
        MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, &state,
        MHD_OPTION_NOTIFY_CONNECTION, OnConnection, &state,
        MHD_OPTION_URI_LOG_CALLBACK, OnRequestTarget, &state,
        MHD_OPTION_ARRAY, tls ? tlsOptions : noOptions,
        MHD_OPTION_END);
}

void Report(const WorkerSetup& setup, ChannelKind kind) {
    if (setup.channel >= 0) SendOnChannel(setup.channel, kind);
}

// Waits for the signal that stops this worker (the mask, inherited, blocks them all); the
// signal.
int AwaitStop() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGUSR1);
    int received = 0;
    while (sigwait(&stops, &received) != 0) {
    }
    return received;
}

// A replaced worker waits this long, at most, for its idle connections to be closed by their
// clients (or to send one more request, answered with "Connection: close"): while it waits,
// with one worker, new connections wait for its replacement.
constexpr uint32_t kIdleDrainTenths = 20;

// Stops taking connections, lets every request in flight finish (at most the request timeout),
// and, for a worker replaced after its quota, lets its open connections finish too: each
// further request on one is answered with "Connection: close", and those still idle after
// kIdleDrainTenths are closed with the server. A replaced worker first takes every connection
// the supervisor handed it before it heard of the retirement (connections that arrive from
// then on wait for another worker or the replacement). A worker that stops with the whole
// server (`replaced` false) waits only for its requests in flight.
void Drain(std::thread& acceptor, WorkerState& state, bool replaced) {
    if (replaced) {
        Retire(state);  // the acceptor ends once the supervisor has shut its end of the channel
    } else {
        state.stopping.store(true);
        ssize_t ignored = ::write(state.stopWake[1], "s", 1);
        (void)ignored;
    }
    acceptor.join();
    state.stopping.store(true);
    const uint32_t start = MonotonicTenths();
    const uint32_t deadline = start + static_cast<uint32_t>(state.setup->options->requestTimeoutSeconds) * 10;
    const uint32_t idleDeadline = start + kIdleDrainTenths;
    for (;;) {
        const uint32_t now = MonotonicTenths();
        const bool inFlight = state.inFlight.load() > 0 && now < deadline;
        const bool open = replaced && state.setup->slot->connections.load() > 0 && now < idleDeadline;
        if (!inFlight && !open) break;
        state.heads->ShutOverdue();
        ::usleep(kDrainPollMicroseconds);
    }
}

}  // namespace

uint32_t MonotonicTenths() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 10 + now.tv_nsec / 100000000) + 1;
}

int RunWorker(const WorkerSetup& setup) {
    // A worker never outlives its supervisor. The signal comes only for a death after this
    // call: a supervisor that died since the fork has left this process to another parent.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != setup.supervisorPid) {
        Report(setup, ChannelKind::kCannotStart);
        return kWorkerOrphaned;
    }
    ::signal(SIGPIPE, SIG_IGN);
    CountHostEventsIn(setup.metrics);
    Result<std::unique_ptr<SessionsDb>> opened = SessionsDb::Open(setup.options->root);
    if (!opened.Ok()) {
        WriteLogLine("qiro-webapi: " + opened.Message());
        Report(setup, ChannelKind::kCannotStart);
        return kWorkerCannotStart;
    }
    std::unique_ptr<SessionsDb> db = std::move(opened.Value());
    // An unknown user's first login costs what every other login does.
    seams::PreparePasswordChecks();
    SessionStore sessions(*db, SessionLimits{setup.options->sessionIdleSeconds, setup.options->sessionMaxSeconds});
    LoginThrottle throttle(*db);
    Result<KnownClients> knownClients = KnownClients::Open(setup.options->root);
    if (!knownClients.Ok()) {
        WriteLogLine("qiro-webapi: the known-client key: " + knownClients.Message());
        Report(setup, ChannelKind::kCannotStart);
        return kWorkerCannotStart;
    }
    WorkerState state;
    state.setup = &setup;
    state.unixListener = setup.unixListener;
    state.heads.reset(new HeadDeadlines(static_cast<uint32_t>(setup.options->headTimeoutSeconds) * 10));
    state.context.root = setup.options->root;
    state.context.pageFolder = setup.options->page;
    state.context.tls = !setup.certificatePem.empty();
    state.context.modules = setup.modules;
    state.context.sessions = &sessions;
    state.context.throttle = &throttle;
    state.context.knownClients = &knownClients.Value();
    state.context.historyLimit = setup.options->historyEntries;
    KeptHistory history(setup.options->root);
    state.context.history = &history;
    const qiro::host::settings::SchemaRecordForms forms(*setup.modules);
    state.context.forms = &forms;
    state.contextBehindTls = state.context;
    state.contextBehindTls.tls = true;
    // A worker killed while it served a change left its entry pending: the next worker to
    // start resolves it before it serves.
    const Status resolved = ResolvePendingAtStart(*setup.modules, setup.options->root, forms);
    if (!resolved.Ok()) WriteLogLine("qiro-webapi: a pending change of the settings is not resolved: " + resolved.Message());

    MHD_Daemon* daemon = StartDaemon(setup, state);
    if (!daemon) {
        WriteLogLine(std::string("qiro-webapi: the HTTP server cannot start") +
                     (state.context.tls ? " (is the TLS certificate or key valid?)" : ""));
        Report(setup, ChannelKind::kCannotStart);
        return kWorkerCannotStart;
    }
    if (::pipe2(state.stopWake, O_CLOEXEC) != 0) {
        WriteLogLine("qiro-webapi: the worker cannot make its pipe");
        Report(setup, ChannelKind::kCannotStart);
        return kWorkerCannotStart;
    }
    state.hashing.reset(new HashingPool(HashingThreadsFor(ProcessorsAvailable()), kHashingQueue));
    std::thread acceptor(AcceptConnections, daemon, std::ref(state));
    Report(setup, ChannelKind::kReady);
    const bool replaced = AwaitStop() == SIGUSR1;
    Drain(acceptor, state, replaced);
    state.hashing.reset();  // every check still queued runs and resumes its connection first
    MHD_stop_daemon(daemon);
    return 0;
}

}  // namespace qiro::host
