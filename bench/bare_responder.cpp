// The served "get"'s floor over HTTP: workers of the same process model as `serve` (forked
// processes, one libmicrohttpd daemon each, on one shared listening socket) that answer every
// request at once with a fixed body, without sessions, routing or the module.
//
//   qiro-bare-responder WORKERS BODY-FILE
//
// Listens on a free loopback port and writes "listening on http://127.0.0.1:PORT" to stderr.
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string body;

MHD_Result Answer(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                  size_t* uploadSize, void** context) {
    if (*context == nullptr) {
        *context = connection;  // the head: wait for the body
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "Content-Type", "application/json");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

int ListeningSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0)
        return -1;
    return fd;
}

int Port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

[[noreturn]] void Serve(int listenFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ITC, 0, nullptr,
                                          nullptr, Answer, nullptr, MHD_OPTION_LISTEN_SOCKET, listenFd,
                                          MHD_OPTION_END);
    if (!daemon) _exit(1);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qiro-bare-responder WORKERS BODY-FILE\n");
        return 2;
    }
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    body = text.str();
    const int workers = std::atoi(argv[1]);
    const int listenFd = ListeningSocket();
    if (listenFd < 0 || workers < 1) return 1;
    std::vector<pid_t> children;
    for (int i = 0; i < workers; ++i) {
        const pid_t child = ::fork();
        if (child == 0) Serve(listenFd);
        children.push_back(child);
    }
    std::fprintf(stderr, "listening on http://127.0.0.1:%d\n", Port(listenFd));
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    int received = 0;
    sigwait(&stops, &received);
    for (pid_t child : children) ::kill(child, SIGKILL);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    return 0;
}
