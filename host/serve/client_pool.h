// The server's threads: at most a fixed number serve clients, each made when a client first needs
// it (a run nobody watches has none); a connection that finds them all busy goes to one more
// thread that only turns it away (503, closed), so that a crowd neither queues up behind the
// clients being served nor makes threads without end.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class ClientPool final : public httplib::TaskQueue {
  public:
    explicit ClientPool(int workers);
    ~ClientPool() override;
    ClientPool(const ClientPool&) = delete;
    ClientPool& operator=(const ClientPool&) = delete;

    void enqueue(std::function<void()> connection) override;
    void shutdown() override;

    // True on the thread that turns connections away, while it handles one.
    static bool turning_away();

  private:
    // Runs the connections of `queue` as they come, counting them in `busy` when given.
    void take_from(std::deque<std::function<void()>>& queue, std::size_t* busy);

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> waiting_;
    std::deque<std::function<void()>> refused_;
    const std::size_t workers_;
    std::size_t busy_ = 0;  // connections being served
    std::size_t serving_threads_ = 0;
    std::size_t idle_ = 0;   // serving threads waiting for a connection
    bool refusing_ = false;  // the thread that turns connections away is made
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace host
