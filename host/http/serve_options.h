// The options of `qiro-webapi serve`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qiro::host {

// Fits a whole settings record of an appliance with 100,000 per-user link limits, sent back as
// the page sends it, several times over; every byte of a body is held until it is answered.
constexpr size_t kDefaultBodyLimitBytes = 32 * 1024 * 1024;

struct ServeOptions {
    std::string root;
    std::string listen = "127.0.0.1:8080";  // HOST:PORT (port 0 picks a free one), unix:PATH or systemd
    int workers = 0;                        // 0: the number of cores, at most 8
    std::string modules;                    // empty: the modules folder beside the binary
    std::string page;                       // empty: the page folder beside the binary
    std::string tlsCert;                    // PEM files; both or neither
    std::string tlsKey;
    // GnuTLS priorities: TLS 1.2 and 1.3 only, forward-secret key exchange, AEAD ciphers, in
    // the server's order.
    std::string tlsPriorities =
        "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:"
        "-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:%SERVER_PRECEDENCE";
    int requestTimeoutSeconds = 30;    // a request running longer ends its worker
    int sessionIdleSeconds = 900;
    int sessionMaxSeconds = 43200;
    int connectionTimeoutSeconds = 10; // a connection idle this long is closed
    int connectionLimit = 256;         // per worker
    int connectionsPerAddress = 16;    // open connections from one client address, over all workers
    int headTimeoutSeconds = 10;       // a request's whole head arrives within this
    int workerRequests = 100000;       // a worker is replaced after this many requests
    std::vector<std::string> serverNames;  // Host names accepted beside IP literals and localhost
    int historyEntries = 1000;         // the settings history keeps the newest this many
    size_t bodyLimitBytes = kDefaultBodyLimitBytes;  // a longer request body is refused with 413
    std::string socketMode = "0660";   // of the unix socket of --listen unix:PATH
    std::string socketGroup;           // of that socket; empty: the server's own group
    std::vector<std::string> trustedProxies;  // ADDR[/BITS] or "unix": their forwarding headers are believed
    bool metrics = false;              // GET /metrics answers (to requests not forwarded by a proxy)
};

// Serves until SIGTERM or SIGINT; the process's exit status (0 after a clean stop, 2 when it
// cannot start). Prints "listening on http(s)://HOST:PORT" on standard error once it answers.
int Serve(const ServeOptions& options);

}  // namespace qiro::host
