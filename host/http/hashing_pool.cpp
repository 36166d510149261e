#include "host/http/hashing_pool.h"

#include <utility>

namespace qiro::host {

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
