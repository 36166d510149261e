#include "host/http/slow_clients.h"

#include "host/http/worker.h"

#include <netinet/in.h>

#include <cstring>

namespace qirohost {

namespace {

// FNV-1a: spreads neighbouring addresses over the buckets.
uint32_t Hash(const unsigned char* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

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
        return static_cast<int>(Hash(v6->sin6_addr.s6_addr, 8) % kAddressBuckets);
    }
    return -1;
}

void HeadDeadlines::Arm(const void* connection, int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    due_[connection] = Due{fd, MonotonicTenths() + tenths_};
}

void HeadDeadlines::Disarm(const void* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = due_.find(connection);
    if (found != due_.end()) found->second.at = 0;
}

void HeadDeadlines::Forget(const void* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    due_.erase(connection);
}

int HeadDeadlines::ShutOverdue() {
    const uint32_t now = MonotonicTenths();
    int shut = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : due_) {
        Due& due = entry.second;
        if (due.at == 0 || now < due.at) continue;
        // The socket is still open: the library closes it only after telling us, under this lock.
        ::shutdown(due.fd, SHUT_RDWR);
        due.at = 0;
        ++shut;
    }
    return shut;
}

}  // namespace qirohost
