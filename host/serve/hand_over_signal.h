// The count of the view's hand-overs, which the streams wait on: a futex word, so that one raise
// wakes every waiting stream in one call and each goes on at once (after a condition variable's
// wake-up each would take its mutex in turn, and C++'s own atomic wait spins and yields first).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace host {

class HandOverSignal {
  public:
    [[nodiscard]] std::uint32_t count() const { return count_.load(std::memory_order_seq_cst); }
    // Counts one more and wakes whoever waits.
    void raise();
    // Returns once the count is no longer `seen`, or after `timeout`.
    void wait_while(std::uint32_t seen, std::chrono::milliseconds timeout) const;

  private:
    std::atomic<std::uint32_t> count_{0};
    mutable std::atomic<int> waiters_{0};
};

}  // namespace host
