#include "host/serve/hand_over_signal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace host {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

long futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value,
           const timespec* timeout) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the kernel's word is the atomic
    return syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word),
                   operation | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

}  // namespace

void HandOverSignal::raise() {
    count_.fetch_add(1, std::memory_order_seq_cst);
    // A waiter counts itself before it looks at the count: either it sees the new count, or it
    // is counted here and woken.
    if (waiters_.load(std::memory_order_seq_cst) > 0) {
        futex(count_, FUTEX_WAKE, INT_MAX, nullptr);
    }
}

void HandOverSignal::wait_while(std::uint32_t seen, std::chrono::milliseconds timeout) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + timeout;
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    while (count_.load(std::memory_order_seq_cst) == seen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        const timespec relative{static_cast<std::time_t>(left.count() / 1'000'000'000),
                                static_cast<long>(left.count() % 1'000'000'000)};
        // Returns at once when the count has changed since (EAGAIN), at a wake, a signal or the
        // time's end; the loop looks again.
        futex(count_, FUTEX_WAIT, seen, &relative);
    }
    waiters_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace host
