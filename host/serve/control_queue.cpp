/*
 * Passes requests between threads through one mutex-guarded vector, which push fills and take
 * empties by a swap.
 */
#include "host/serve/control_queue.h"

namespace host {

bool ControlQueue::push(ControlRequest request) {
    const std::lock_guard lock(mutex_);
    if (queued_.size() >= kCapacity) {
        return false;
    }
    queued_.push_back(std::move(request));
    return true;
}

std::vector<ControlRequest> ControlQueue::take() {
    std::vector<ControlRequest> taken;
    // A missed lock loses nothing: the requests stay queued for a later call.
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
        taken.swap(queued_);
    }
    return taken;
}

}  // namespace host
