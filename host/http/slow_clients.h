// What keeps one client from holding a worker's connections: a count of open connections per
// client address shared by every worker, and a deadline for each request's whole head and for
// its body, which a client trickling a few bytes at a time cannot push back (the library's own
// timeout only measures silence).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace qiro::host {

// Addresses are counted in this many buckets (an IPv6 client by its /64); two addresses that
// share a bucket share its count, which only ever refuses sooner.
constexpr int kAddressBuckets = 1024;

struct AddressCounts {
    std::atomic<uint16_t> open[kAddressBuckets];
    void Clear();
};

// The bucket of a client address; -1 for an address of another family.
int AddressBucket(const sockaddr* address);

// A body is due within the head's own deadline (`baseTenths`, 10 s by default) of its head,
// plus a tenth of a second for each kBodyBytesPerTenth bytes (1 s per 64 KiB): a client must
// send at a fair rate, and one that trickles cannot hold its connection as long as it likes.
constexpr uint64_t kBodyBytesPerTenth = 64 * 1024 / 10;

// When the body of `bytes` is due, from its head's arrival at `headAt` (MonotonicTenths()).
uint32_t BodyDue(uint32_t headAt, uint64_t bytes, uint32_t baseTenths);

// The connections of one worker whose head or body is due, by their socket.
class HeadDeadlines {
public:
    explicit HeadDeadlines(uint32_t tenths) : tenths_(tenths) {}
    // A head is due `tenths` from now: a new connection's, or the next one after an answer.
    // `peer` is the client's address, checked before the socket is shut down.
    void Arm(const void* connection, int fd, const sockaddr* peer);
    // The head arrived: nothing more is due (a request without a body) or its body is, at
    // `bodyDue` (0: nothing).
    void Disarm(const void* connection, uint32_t bodyDue = 0);
    void Forget(const void* connection);
    // Shuts down the connection whose head or body is due soonest, the one that has waited
    // longest for its bytes, to make room for a new one when every worker is full; false when
    // none waits for bytes.
    bool ShutSlowest();
    // Shuts down (both ways) each connection whose head is overdue, or whose body is a second
    // past its due time (the worker answers 408 to one whose body still trickles in before
    // that): the library then closes it. The number shut down.
    int ShutOverdue();

private:
    struct Due {
        int fd;
        uint32_t at;  // MonotonicTenths(); 0 once nothing is due
        sockaddr_storage peer;
    };
    const uint32_t tenths_;
    std::mutex mutex_;
    std::map<const void*, Due> due_;
};

}  // namespace qiro::host
