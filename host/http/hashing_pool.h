// The threads of one worker that check passwords, so that a login's hash (tens of
// milliseconds of argon2id) never holds the worker's server thread: the login's connection
// waits, suspended, while the other connections are answered. A few threads and a bounded
// queue: when the queue is full a login is refused at once (503 with Retry-After) rather than
// waiting without end. The threads run at a lower priority than the server thread (nice 10,
// SCHED_BATCH), and there is one fewer of them than the worker has processors (one at least),
// so that hashes take the processors the server thread leaves rather than a share of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qiro::host {

constexpr int kMostHashingThreads = 2;
constexpr size_t kHashingQueue = 8;
constexpr int kHashingNice = 10;

// The hashing threads for a worker that may run on `processors` processors: one fewer, at
// least 1, at most kMostHashingThreads.
int HashingThreadsFor(int processors);

class HashingPool {
public:
    HashingPool(int threads, size_t queueLimit);
    // Runs every job still queued, then ends the threads.
    ~HashingPool();
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;

    // Whether a job submitted now would be queued; with one thread submitting, it then is.
    bool HasRoom();
    // Queues `job`; false (and nothing queued) when the queue is full.
    bool Submit(std::function<void()> job);

private:
    void Serve();

    const size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qiro::host
