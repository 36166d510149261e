// The options of `qiro-webapi serve`.
#pragma once

#include <cstddef>
#include <string>

namespace qirohost {

// Fits a whole settings record of an appliance with 100,000 per-user link limits, sent back as
// the page sends it, several times over; every byte of a body is held until it is answered.
constexpr size_t kDefaultBodyLimitBytes = 32 * 1024 * 1024;

struct ServeOptions {
    std::string root;
    std::string listen = "127.0.0.1:8080";  // HOST:PORT; port 0 picks a free one
    int workers = 0;                        // 0: the number of cores, at most 8
    std::string modules;                    // empty: modules/ beside the binary's folder
    std::string tlsCert;                    // PEM files; both or neither
    std::string tlsKey;
    int requestTimeoutSeconds = 30;    // a request running longer ends its worker
    int sessionIdleSeconds = 900;
    int sessionMaxSeconds = 43200;
    int connectionTimeoutSeconds = 10; // a connection idle this long is closed
    int connectionLimit = 256;         // per worker
    int workerRequests = 100000;       // a worker is replaced after this many requests
    int historyEntries = 1000;         // the settings history keeps the newest this many
    size_t bodyLimitBytes = kDefaultBodyLimitBytes;  // a longer request body is refused with 413
};

// Serves until SIGTERM or SIGINT; the process's exit status (0 after a clean stop, 2 when it
// cannot start). Prints "listening on http(s)://HOST:PORT" on standard error once it answers.
int Serve(const ServeOptions& options);

}  // namespace qirohost
