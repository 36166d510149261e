// The serving process: binds the socket once, forks the workers, accepts every connection and
// hands it to the worker holding the fewest, and besides only reaps, respawns (slower when
// workers die in a loop), ends a worker whose request is over the time limit, and stops them
// all on SIGTERM or SIGINT.
#include "host/http/connection_handoff.h"
#include "host/http/serve_options.h"
#include "host/http/service_notify.h"
#include "host/http/sessions_db.h"
#include "host/http/unix_listener.h"
#include "host/http/worker.h"
#include "host/history/recorded_set.h"
#include "host/settings/schema_record_forms.h"
#include "host/http/worker_count.h"
#include "host/log_line.h"

#include "common/durable_file.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qiro::host {

namespace {

constexpr int kExitCannotStart = 2;
constexpr int kListenBacklog = 511;
constexpr int kStartSeconds = 30;
constexpr uint32_t kTickMs = 100;
constexpr uint32_t kMaxBackoffTenths = 50;  // a worker dying in a loop is respawned every 5 s
// While every worker is full and a connection waits, each is asked this often to make room.
constexpr int kMakeRoomMs = 10;
// Connections handed over in one turn of the loop, before signals and workers are seen to.
constexpr int kMostHandedPerTurn = 64;
// Workers that could not start, one after another with none started between: the server
// stops rather than hold the port without answering.
constexpr int kMostFailedStarts = 8;

// The bound socket, with the host and port as the "listening on" line shows them.
struct Listener {
    int fd = -1;
    std::string host;
    int port = 0;
};

bool Fail(const std::string& message) {
    WriteLogLine("qiro-webapi: " + message);
    return false;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives "::1"
// and "8080". An empty host or port, as in ":8080" or "host:", is refused.
bool SplitHostPort(const std::string& listen, std::string* host, std::string* port) {
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) return false;
    *host = listen.substr(0, colon);
    *port = listen.substr(colon + 1);
    // getaddrinfo takes an IPv6 address without its brackets.
    if (host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    return true;
}

bool Bind(const std::string& listen, Listener* out) {
    std::string host, port;
    if (!SplitHostPort(listen, &host, &port)) return Fail("--listen takes HOST:PORT, not \"" + listen + "\"");
    addrinfo hints{};
    // IPv4 or IPv6, whichever the host resolves to; the port has to be a number, as AI_NUMERICSERV
    // rules out service names.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return Fail("cannot resolve " + listen);
    // Only the first address found is tried. The socket is non-blocking because all workers poll
    // it: one that loses the race for a connection must get an error from accept, not hang in it.
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    const int on = 1;
    // SO_REUSEADDR lets a restarted server bind while connections of the previous one are still in
    // TIME_WAIT.
    const bool bound = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                       ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, kListenBacklog) == 0;
    freeaddrinfo(found);
    if (!bound) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        return Fail("cannot listen on " + listen + ": " + std::strerror(saved));
    }
    // Port 0 lets the kernel choose, so the port is read back from the socket instead of taken
    // from the option.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char portText[16] = "";
    ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, nullptr, 0, portText, sizeof portText, NI_NUMERICSERV);
    out->fd = fd;
    out->host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    out->port = std::atoi(portText);
    return true;
}

// HOST:PORT, or a unix socket of ours or systemd's.
bool OpenListener(const ServeOptions& options, Listener* out) {
    if (!IsUnixListen(options.listen) && !IsSystemdListen(options.listen)) return Bind(options.listen, out);
    const Result<int> fd = IsSystemdListen(options.listen)
                               ? SystemdSocket()
                               : ListenOnUnixSocket(UnixSocketPath(options.listen),
                                                    UnixSocketRules{options.socketMode, options.socketGroup});
    if (!fd.Ok()) return Fail(fd.Message());
    out->fd = fd.Value();
    out->host = UnixListenText(options.listen);
    return true;
}

std::string ListenerText(const Listener& listener, bool tls) {
    if (listener.port == 0) return listener.host;
    return std::string(tls ? "https" : "http") + "://" + listener.host + ":" + std::to_string(listener.port);
}

bool ReadPem(const std::string& path, std::string* out) {
    if (qiro::common::ReadWholeFile(path, out) != qiro::common::ReadResult::kRead || out->empty())
        return Fail("cannot read " + path);
    return true;
}

struct WorkerRecord {
    pid_t pid = 0;
    uint32_t spawnedAt = 0;       // MonotonicTenths
    uint32_t respawnAt = 0;       // when a dead worker may come back
    uint32_t backoffTenths = 0;
    int channel = -1;             // the supervisor's end of the worker's channel
    bool ready = false;           // it said it answers
    bool retiring = false;        // it said it takes no more connections
    // Connections handed over that it has not yet said it took, oldest first: this process
    // keeps its own descriptor of each until then.
    std::deque<int> untaken;
};

class Supervisor {
public:
    Supervisor(const ServeOptions& options, WorkerSetup setup, WorkerSlot* slots, int count, int listenFd)
        : options_(options), setup_(setup), slots_(slots), workers_(static_cast<size_t>(count)), listenFd_(listenFd) {}

    ~Supervisor() {
        for (WorkerRecord& worker : workers_) CloseChannel(worker);
        for (int fd : waiting_) ::close(fd);
        if (signals_ >= 0) ::close(signals_);
    }

    // Each worker reports on its channel: ready once it answers, or that it cannot start.
    bool StartAll() {
        const sigset_t handled = HandledSignals();
        signals_ = ::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
        if (signals_ < 0) return Fail("cannot take signals");
        for (size_t i = 0; i < workers_.size(); ++i) Spawn(i);
        const uint32_t deadline = MonotonicTenths() + kStartSeconds * 10;
        while (Ready() < workers_.size() && MonotonicTenths() < deadline) {
            std::vector<pollfd> channels;
            for (const WorkerRecord& worker : workers_)
                if (worker.channel >= 0) channels.push_back({worker.channel, POLLIN, 0});
            if (channels.size() < workers_.size()) return false;  // one could not start
            if (::poll(channels.data(), channels.size(), 1000) <= 0) continue;
            ReadReports();
            if (cannotStart_) return false;
        }
        return Ready() == workers_.size();
    }

    // Until SIGTERM or SIGINT (true), or until workers keep failing to start (false).
    bool Supervise() {
        for (;;) {
            AwaitEvents();
            const int received = TakeSignals();
            if (received == SIGTERM || received == SIGINT) return true;
            ReadReports();
            Reap(true);
            if (failedStarts_ >= kMostFailedStarts) {
                Fail(std::to_string(failedStarts_) + " workers in a row could not start; stopping");
                return false;
            }
            EndOverdueRequests();
            RespawnDue();
            HandOutConnections();
        }
    }

    // Tells every worker to stop; waits for them (at most the request timeout and a little).
    // Their channels are shut first: a worker retiring waits for that before it stops.
    void StopAll() {
        for (WorkerRecord& worker : workers_)
            if (worker.channel >= 0) ::shutdown(worker.channel, SHUT_WR);
        for (const WorkerRecord& worker : workers_)
            if (worker.pid > 0) ::kill(worker.pid, SIGTERM);
        const uint32_t deadline = MonotonicTenths() + static_cast<uint32_t>(options_.requestTimeoutSeconds + 2) * 10;
        while (Alive() > 0 && MonotonicTenths() < deadline) {
            Reap(false);
            ::usleep(kTickMs * 100);
        }
        for (WorkerRecord& worker : workers_) {
            if (worker.pid <= 0) continue;
            ::kill(worker.pid, SIGKILL);
            ::waitpid(worker.pid, nullptr, 0);
            worker.pid = 0;
        }
    }

    static sigset_t HandledSignals() {
        sigset_t signals;
        sigemptyset(&signals);
        // SIGCHLD is for the supervisor alone; a worker waits for the other three and sends itself
        // SIGUSR1 when its request quota is used up.
        for (int signal : {SIGTERM, SIGINT, SIGCHLD, SIGUSR1}) sigaddset(&signals, signal);
        return signals;
    }

private:
    void Spawn(size_t index) {
        WorkerRecord& worker = workers_[index];
        CloseChannel(worker);
        slots_[index].busySince.store(0);
        slots_[index].connections.store(0);
        slots_[index].addresses.Clear();
        worker.ready = false;
        worker.retiring = false;
        worker.spawnedAt = MonotonicTenths();
        Result<ChannelPair> channel = OpenChannel();
        const pid_t pid = channel.Ok() ? ::fork() : -1;
        if (pid == 0) {
            // The worker keeps its own end of its channel only: a channel's end left open in
            // another process would hide the supervisor's end of it from its worker.
            // Nor a connection: one held here would stay open after its worker closed it.
            for (const WorkerRecord& other : workers_) {
                if (other.channel >= 0) ::close(other.channel);
                for (int fd : other.untaken) ::close(fd);
            }
            for (int fd : waiting_) ::close(fd);
            ::close(channel.Value().supervisorEnd);
            ::close(listenFd_);
            ::close(signals_);
            _exit(RunWorker(SetupFor(index, channel.Value().workerEnd)));
        }
        if (!channel.Ok()) Fail(channel.Message());
        if (channel.Ok()) ::close(channel.Value().workerEnd);
        if (channel.Ok() && pid < 0) ::close(channel.Value().supervisorEnd);
        worker.pid = pid > 0 ? pid : 0;
        worker.channel = pid > 0 ? channel.Value().supervisorEnd : -1;
        if (pid < 0) worker.respawnAt = MonotonicTenths() + 10;
    }

    WorkerSetup SetupFor(size_t index, int channel) const {
        WorkerSetup setup = setup_;
        setup.slot = &slots_[index];
        setup.slots = slots_;
        setup.slotCount = static_cast<int>(workers_.size());
        setup.supervisorPid = supervisorPid_;
        setup.channel = channel;
        return setup;
    }

    // The connections the worker had not taken go to the others.
    void CloseChannel(WorkerRecord& worker) {
        if (worker.channel >= 0) ::close(worker.channel);
        worker.channel = -1;
        worker.ready = false;
        waiting_.insert(waiting_.begin(), worker.untaken.begin(), worker.untaken.end());
        worker.untaken.clear();
    }

    size_t Alive() const {
        return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(),
                                                 [](const WorkerRecord& w) { return w.pid > 0; }));
    }

    size_t Ready() const {
        return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(),
                                                 [](const WorkerRecord& w) { return w.ready; }));
    }

    // Waits a tick at most for a signal, a worker's word, or a connection that one can take.
    void AwaitEvents() {
        std::vector<pollfd> watched{{signals_, POLLIN, 0}};
        for (const WorkerRecord& worker : workers_)
            if (worker.channel >= 0) watched.push_back({worker.channel, POLLIN, 0});
        const bool taken = waiting_.empty() && LeastLoaded() >= 0;
        if (taken) watched.push_back({listenFd_, POLLIN, 0});
        // Every worker full, or a connection accepted waiting for one: a worker's count going
        // down wakes nothing here, so the loop comes back soon, to hand it over or ask for room.
        const bool full = (!waiting_.empty() || !taken) && AnyTaking();
        ::poll(watched.data(), watched.size(), full ? kMakeRoomMs : static_cast<int>(kTickMs));
    }

    int TakeSignals() {
        int stop = 0;
        signalfd_siginfo info;
        while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) stop = static_cast<int>(info.ssi_signo);
        return stop;
    }

    void Reap(bool respawn) {
        int status = 0;
        pid_t pid;
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
            for (WorkerRecord& worker : workers_) {
                if (worker.pid != pid) continue;
                worker.pid = 0;
                CloseChannel(worker);  // it is no longer ready
                const bool recycled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (respawn && setup_.metrics) CountWorkerEnd(*setup_.metrics, recycled ? WorkerEnd::kQuota : WorkerEnd::kEnded);
                if (WIFEXITED(status) && WEXITSTATUS(status) == kWorkerCannotStart) ++failedStarts_;
                if (respawn && !recycled)
                    WriteLogLine("qiro-webapi: worker " + std::to_string(pid) + " ended (" +
                                 (WIFSIGNALED(status) ? std::string("signal ") + std::to_string(WTERMSIG(status))
                                                      : "exit " + std::to_string(WEXITSTATUS(status))) +
                                 "); starting another");
                ScheduleRespawn(worker, recycled);
            }
        }
    }

    // A worker that died soon after it started waits longer each time; one that lived or was
    // recycled comes back at once.
    void ScheduleRespawn(WorkerRecord& worker, bool recycled) {
        const uint32_t now = MonotonicTenths();
        const bool diedYoung = !recycled && now - worker.spawnedAt < 10;
        // Deaths within a second of the start double the wait: 1, 2, 4, 8, 16, 32, then 50 tenths,
        // where it stays. Any other end sets it back to 0.
        worker.backoffTenths = diedYoung ? std::min(kMaxBackoffTenths, std::max<uint32_t>(1, worker.backoffTenths * 2)) : 0;
        worker.respawnAt = now + worker.backoffTenths;
    }

    void RespawnDue() {
        const uint32_t now = MonotonicTenths();
        for (size_t i = 0; i < workers_.size(); ++i)
            if (workers_[i].pid == 0 && now >= workers_[i].respawnAt) Spawn(i);
    }

    // What the workers said. A worker that answers ends the run of failed starts; one that
    // retires has its channel shut on this side, after the connections already handed to it,
    // so that it knows when it has them all.
    void ReadReports() {
        for (WorkerRecord& worker : workers_) {
            while (worker.channel >= 0) {
                const ChannelPacket packet = ReceiveFromChannel(worker.channel);
                if (packet.outcome == ChannelPacket::Outcome::kNothing) break;
                if (packet.outcome == ChannelPacket::Outcome::kClosed) {
                    CloseChannel(worker);  // it is ending; its exit is reaped
                    break;
                }
                if (packet.kind == ChannelKind::kTaken && !worker.untaken.empty()) {
                    ::close(worker.untaken.front());
                    worker.untaken.pop_front();
                }
                if (packet.kind == ChannelKind::kReady) {
                    worker.ready = true;
                    failedStarts_ = 0;
                }
                // (A failed start is counted by its exit status, once it is reaped.)
                if (packet.kind == ChannelKind::kCannotStart) cannotStart_ = true;
                if (packet.kind == ChannelKind::kRetiring && !worker.retiring) {
                    worker.retiring = true;
                    ::shutdown(worker.channel, SHUT_WR);
                }
            }
        }
    }

    bool Takes(size_t index) const {
        const WorkerRecord& worker = workers_[index];
        return worker.pid > 0 && worker.ready && !worker.retiring && worker.channel >= 0;
    }

    bool AnyTaking() const {
        for (size_t i = 0; i < workers_.size(); ++i)
            if (Takes(i)) return true;
        return false;
    }

    // The worker that takes connections and holds the fewest (the first of those that hold as
    // few), when one holds fewer than its limit; -1 otherwise.
    int LeastLoaded() const {
        int least = -1;
        int fewest = options_.connectionLimit;
        for (size_t i = 0; i < workers_.size(); ++i) {
            const int open = slots_[i].connections.load();
            if (Takes(i) && open < fewest) {
                least = static_cast<int>(i);
                fewest = open;
            }
        }
        return least;
    }

    // Accepts the connections waiting and hands each to the worker holding the fewest; one
    // accepted when none can take it (or given back by a worker that ended before it took it)
    // waits here for one that can.
    void HandOutConnections() {
        for (int handed = 0; handed < kMostHandedPerTurn; ++handed) {
            if (waiting_.empty()) {
                if (LeastLoaded() < 0) break;
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                waiting_.push_back(fd);
                // A worker's word written before this connection came (its retirement, said
                // before the answer that made its client connect again) is heeded first.
                ReadReports();
            }
            const int target = LeastLoaded();
            if (target < 0) break;
            if (HandOver(static_cast<size_t>(target), waiting_.front())) {
                waiting_.pop_front();
            } else if (errno == EAGAIN) {
                break;  // its queue is full: the connection waits for the next turn
            } else {
                CloseChannel(workers_[static_cast<size_t>(target)]);  // it is ending
            }
        }
        if (LeastLoaded() < 0 && AnyTaking() && ConnectionWaits()) AskForRoom();
    }

    // Counted for the worker before it can have it, so that the next choice sees it; kept here
    // too until the worker says it took it.
    bool HandOver(size_t index, int fd) {
        slots_[index].connections.fetch_add(1);
        if (SendOnChannel(workers_[index].channel, ChannelKind::kConnection, fd)) {
            workers_[index].untaken.push_back(fd);
            return true;
        }
        const int saved = errno;
        slots_[index].connections.fetch_sub(1);
        errno = saved;
        return false;
    }

    bool ConnectionWaits() const {
        if (!waiting_.empty()) return true;
        pollfd listen{listenFd_, POLLIN, 0};
        return ::poll(&listen, 1, 0) > 0;
    }

    void AskForRoom() {
        for (size_t i = 0; i < workers_.size(); ++i)
            if (Takes(i)) SendOnChannel(workers_[i].channel, ChannelKind::kMakeRoom);
    }

    void EndOverdueRequests() {
        const uint32_t now = MonotonicTenths();
        const uint32_t limit = static_cast<uint32_t>(options_.requestTimeoutSeconds) * 10;
        for (size_t i = 0; i < workers_.size(); ++i) {
            const uint32_t since = slots_[i].busySince.load();
            if (workers_[i].pid > 0 && since != 0 && now - since > limit) {
                WriteLogLine("qiro-webapi: worker " + std::to_string(workers_[i].pid) +
                             " ended: its request ran over " + std::to_string(options_.requestTimeoutSeconds) + " s");
                ::kill(workers_[i].pid, SIGKILL);
                if (setup_.metrics) CountWorkerEnd(*setup_.metrics, WorkerEnd::kOverdue);
                slots_[i].busySince.store(0);
            }
        }
    }

    const ServeOptions& options_;
    WorkerSetup setup_;
    WorkerSlot* slots_;
    std::vector<WorkerRecord> workers_;
    const int listenFd_;
    const pid_t supervisorPid_ = ::getpid();
    int signals_ = -1;   // a signalfd of HandledSignals()
    std::deque<int> waiting_;  // connections accepted that no worker has taken yet, in order
    int failedStarts_ = 0;
    bool cannotStart_ = false;  // a worker said it could not start
};

bool IsUnixSocket(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_UNIX;
}

bool CheckOptions(const ServeOptions& options) {
    if (options.workers < 1 || options.workers > 64) return Fail("--workers takes 1 to 64");
    if (options.tlsCert.empty() != options.tlsKey.empty()) return Fail("--tls-cert and --tls-key go together");
    for (int seconds : {options.requestTimeoutSeconds, options.sessionIdleSeconds, options.sessionMaxSeconds,
                        options.connectionTimeoutSeconds})
        if (seconds < 1) return Fail("timeouts are whole seconds, at least 1");
    if (options.connectionLimit < 1 || options.workerRequests < 1 || options.bodyLimitBytes < 1 ||
        options.headTimeoutSeconds < 1)
        return Fail("limits are at least 1");
    if (options.connectionsPerAddress < 1 || options.connectionsPerAddress > 60000)
        return Fail("--connections-per-address takes 1 to 60000");
    struct stat info;
    if (::stat(options.root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Fail("no appliance at " + options.root);
    return true;
}

}  // namespace

int Serve(const ServeOptions& given) {
    ServeOptions options = given;
    if (options.workers == 0) options.workers = DefaultWorkerCount();
    if (!CheckOptions(options)) return kExitCannotStart;
    ::setenv("QIRO_ROOT", options.root.c_str(), 1);

    WorkerSetup setup;
    setup.options = &options;
    if (!options.tlsCert.empty() && (!ReadPem(options.tlsCert, &setup.certificatePem) || !ReadPem(options.tlsKey, &setup.keyPem)))
        return kExitCannotStart;
    Result<std::vector<std::unique_ptr<LoadedModule>>> opened =
        OpenModules(options.modules.empty() ? DefaultModulesFolder() : options.modules);
    if (!opened.Ok()) {
        Fail(opened.Message());
        return kExitCannotStart;
    }
    std::vector<std::unique_ptr<LoadedModule>>& modules = opened.Value();
    setup.modules = &modules;
    // A change that stopped unanswered is resolved before any request is served; a history
    // that cannot resolve it refuses changes until it can, and reads are served meanwhile.
    const Status resolved = ResolvePendingAtStart(modules, options.root, qiro::host::settings::SchemaRecordForms(modules));
    if (!resolved.Ok()) WriteLogLine("qiro-webapi: a pending change of the settings is not resolved: " + resolved.Message());
    // The store is laid out once here, so that workers starting together do not race to, and
    // closed again: the supervisor keeps no connection of its own.
    const Status laidOut = SessionsDb::Open(options.root).GetStatus();
    if (!laidOut.Ok()) {
        Fail(laidOut.Message());
        return kExitCannotStart;
    }

    TrustedProxies trusted;
    for (const std::string& proxy : options.trustedProxies) {
        const Status added = trusted.Add(proxy);
        if (!added.Ok()) {
            Fail(added.Message());
            return kExitCannotStart;
        }
    }
    setup.trusted = &trusted;
    if (options.metrics && !(setup.metrics = MapMetricsTable())) {
        Fail("cannot map the metrics' table");
        return kExitCannotStart;
    }

    Listener listener;
    if (!OpenListener(options, &listener)) return kExitCannotStart;
    setup.unixListener = IsUnixSocket(listener.fd);
    void* shared = ::mmap(nullptr, sizeof(WorkerSlot) * static_cast<size_t>(options.workers),
                          PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        Fail("cannot map the workers' table");
        return kExitCannotStart;
    }
    WorkerSlot* slots = new (shared) WorkerSlot[options.workers];

    // The workers inherit the mask: they take these signals with sigwait, like this process.
    sigset_t signals = Supervisor::HandledSignals();
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    Supervisor supervisor(options, setup, slots, options.workers, listener.fd);
    if (!supervisor.StartAll()) {
        supervisor.StopAll();
        Fail("the workers did not start");
        return kExitCannotStart;
    }
    WriteLogLine("listening on " + ListenerText(listener, !setup.certificatePem.empty()));
    NotifyReady();
    const bool stopped = supervisor.Supervise();
    NotifyStopping();
    ::close(listener.fd);
    if (IsUnixListen(options.listen)) ::unlink(UnixSocketPath(options.listen).c_str());
    supervisor.StopAll();
    return stopped ? 0 : kExitCannotStart;
}

}  // namespace qiro::host
