#include "host/serve/client_pool.h"

namespace host {

namespace {

thread_local bool t_turning_away = false;

}  // namespace

ClientPool::ClientPool(int workers) {
    for (int i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { serve(); });
    }
    threads_.emplace_back([this] { turn_away(); });
}

ClientPool::~ClientPool() {
    shutdown();
}

bool ClientPool::turning_away() {
    return t_turning_away;
}

void ClientPool::enqueue(std::function<void()> connection) {
    {
        const std::lock_guard lock(mutex_);
        if (static_cast<std::size_t>(idle_) > waiting_.size()) {
            waiting_.push_back(std::move(connection));
        } else {
            refused_.push_back(std::move(connection));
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
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void ClientPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        --idle_;
        if (waiting_.empty()) {
            return;
        }
        std::function<void()> connection = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        connection();
        lock.lock();
    }
}

void ClientPool::turn_away() {
    t_turning_away = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !refused_.empty(); });
        if (refused_.empty()) {
            return;
        }
        std::function<void()> connection = std::move(refused_.front());
        refused_.pop_front();
        lock.unlock();
        connection();
        lock.lock();
    }
}

}  // namespace host
