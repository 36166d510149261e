#include "host/http/slow_clients.h"

#include "host/http/worker.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qiro::host {

namespace {

// FNV-1a: spreads neighbouring addresses over the buckets.
uint32_t Hash(const unsigned char* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// How much of a peer's address names it: the whole address of an IP peer; of a peer on a unix
// socket (its name is mostly empty, and is as long as accept said) only the family.
socklen_t PeerLength(const sockaddr* peer) {
    if (peer->sa_family == AF_INET6) return sizeof(sockaddr_in6);
    if (peer->sa_family == AF_INET) return sizeof(sockaddr_in);
    return sizeof(sa_family_t);
}

bool SamePeer(int fd, const sockaddr_storage& expected) {
    sockaddr_storage actual{};
    socklen_t length = sizeof actual;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&actual), &length) != 0) return false;
    const socklen_t wanted = PeerLength(reinterpret_cast<const sockaddr*>(&expected));
    return length >= wanted && std::memcmp(&actual, &expected, wanted) == 0;
}

// The worker answers an overdue body that still trickles in itself; one that has gone silent
// is shut down this long after its due time.
constexpr uint32_t kBodyGraceTenths = 10;

}  // namespace

void AddressCounts::Clear() {
    for (auto& count : open) count.store(0);
}

int AddressBucket(const sockaddr* address) {
    if (!address) return -1;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return static_cast<int>(Hash(reinterpret_cast<const unsigned char*>(&v4->sin_addr), 4) % kAddressBuckets);
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        // An IPv4 client through a dual-stack socket counts as its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            return static_cast<int>(Hash(v6->sin6_addr.s6_addr + 12, 4) % kAddressBuckets);
        return static_cast<int>(Hash(v6->sin6_addr.s6_addr, 8) % kAddressBuckets);
    }
    return -1;
}

void HeadDeadlines::Arm(const void* connection, int fd, const sockaddr* peer) {
    Due due{fd, MonotonicTenths() + tenths_, {}};
    if (peer) std::memcpy(&due.peer, peer, PeerLength(peer));
    std::lock_guard<std::mutex> lock(mutex_);
    due_[connection] = due;
}

uint32_t BodyDue(uint32_t headAt, uint64_t bytes, uint32_t baseTenths) {
    const uint64_t tenths = baseTenths + bytes / kBodyBytesPerTenth;
    return headAt + static_cast<uint32_t>(std::min<uint64_t>(tenths, UINT32_MAX / 2));
}

void HeadDeadlines::Disarm(const void* connection, uint32_t bodyDue) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = due_.find(connection);
    if (found != due_.end()) found->second.at = bodyDue == 0 ? 0 : bodyDue + kBodyGraceTenths;
}

void HeadDeadlines::Forget(const void* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    due_.erase(connection);
}

bool HeadDeadlines::ShutSlowest() {
    std::lock_guard<std::mutex> lock(mutex_);
    Due* slowest = nullptr;
    for (auto& entry : due_)
        if (entry.second.at != 0 && (!slowest || entry.second.at < slowest->at)) slowest = &entry.second;
    if (!slowest) return false;
    slowest->at = 0;
    if (!SamePeer(slowest->fd, slowest->peer)) return false;
    ::shutdown(slowest->fd, SHUT_RDWR);
    return true;
}

int HeadDeadlines::ShutOverdue() {
    const uint32_t now = MonotonicTenths();
    int shut = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : due_) {
        Due& due = entry.second;
        if (due.at == 0 || now < due.at) continue;
        due.at = 0;
        // Only the connection's own socket: should the library have closed it and the number
        // gone to a new connection already, that one is left alone.
        if (!SamePeer(due.fd, due.peer)) continue;
        ::shutdown(due.fd, SHUT_RDWR);
        ++shut;
    }
    return shut;
}

}  // namespace qiro::host
