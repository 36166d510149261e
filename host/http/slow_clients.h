// What keeps one client from holding a worker's connections: a count of open connections per
// client address shared by every worker, and a deadline for each request's whole head, which
// a client trickling one header line at a time cannot push back (the library's own timeout
// only measures silence).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace qirohost {

// Addresses are counted in this many buckets (an IPv6 client by its /64); two addresses that
// share a bucket share its count, which only ever refuses sooner.
constexpr int kAddressBuckets = 1024;

struct AddressCounts {
    std::atomic<uint16_t> open[kAddressBuckets];
    void Clear();
};

// The bucket of a client address; -1 for an address of another family.
int AddressBucket(const sockaddr* address);

// The connections of one worker whose head is due, by their socket.
class HeadDeadlines {
public:
    explicit HeadDeadlines(uint32_t tenths) : tenths_(tenths) {}
    // A head is due `tenths` from now: a new connection's, or the next one after an answer.
    // `peer` is the client's address, checked before the socket is shut down.
    void Arm(const void* connection, int fd, const sockaddr* peer);
    // The head arrived.
    void Disarm(const void* connection);
    void Forget(const void* connection);
    // Shuts down (both ways) each connection whose head is overdue: the library then closes it.
    // The number shut down.
    int ShutOverdue();

private:
    struct Due {
        int fd;
        uint32_t at;  // MonotonicTenths(); 0 once the head is in
        sockaddr_storage peer;
    };
    const uint32_t tenths_;
    std::mutex mutex_;
    std::map<const void*, Due> due_;
};

}  // namespace qirohost
