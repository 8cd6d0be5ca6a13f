#include "host/serve/client_pool.h"

namespace host {

namespace {

thread_local bool t_turning_away = false;

}  // namespace

ClientPool::ClientPool(int workers) : workers_(static_cast<std::size_t>(workers)) {}

ClientPool::~ClientPool() {
    shutdown();
}

bool ClientPool::turning_away() {
    return t_turning_away;
}

void ClientPool::enqueue(std::function<void()> connection) {
    {
        const std::lock_guard lock(mutex_);
        // Counted from the connections, not from the threads waiting: a thread that has not yet
        // come to wait still takes the next one.
        if (busy_ + waiting_.size() < workers_) {
            waiting_.push_back(std::move(connection));
            // A thread of its own unless one waits for it: none are made before a client comes.
            if (idle_ < waiting_.size() && serving_threads_ < workers_) {
                ++serving_threads_;
                threads_.emplace_back([this] { take_from(waiting_, &busy_); });
            }
        } else {
            refused_.push_back(std::move(connection));
            if (!refusing_) {
                refusing_ = true;
                threads_.emplace_back([this] {
                    t_turning_away = true;
                    take_from(refused_, nullptr);
                });
            }
        }
    }
    work_.notify_all();
}

void ClientPool::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    work_.notify_all();
    // Threads are made only under the lock by enqueue, which comes no more once the server stops.
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void ClientPool::take_from(std::deque<std::function<void()>>& queue, std::size_t* busy) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (busy != nullptr) {
            ++idle_;
        }
        work_.wait(lock, [&] { return stopping_ || !queue.empty(); });
        if (busy != nullptr) {
            --idle_;
        }
        if (queue.empty()) {
            return;
        }
        std::function<void()> connection = std::move(queue.front());
        queue.pop_front();
        if (busy != nullptr) {
            ++*busy;
        }
        lock.unlock();
        connection();
        lock.lock();
        if (busy != nullptr) {
            --*busy;
        }
    }
}

}  // namespace host
