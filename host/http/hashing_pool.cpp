#include "host/http/hashing_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace qiro::host {

namespace {

// The calling thread yields to the server thread: batch scheduling and a higher nice value
// (Linux keeps both per thread). Neither needs a privilege, and a failure leaves the thread
// as it was, which is only slower for the gets.
void LowerThisThreadsPriority() {
    sched_param none{};
    none.sched_priority = 0;
    ::sched_setscheduler(0, SCHED_BATCH, &none);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kHashingNice);
}

}  // namespace

int HashingThreadsFor(int processors) { return std::clamp(processors - 1, 1, kMostHashingThreads); }

HashingPool::HashingPool(int threads, size_t queueLimit) : queueLimit_(queueLimit) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

HashingPool::~HashingPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool HashingPool::HasRoom() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size() < queueLimit_;
}

bool HashingPool::Submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= queueLimit_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void HashingPool::Serve() {
    LowerThisThreadsPriority();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left to run
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace qiro::host
