// What the page asks of the run when control is allowed: keys for the program and marks. The
// server's threads add to the queue; the machine's thread takes everything at its next frame, so
// nothing from the network ever touches the machine but that thread. The queue is bounded: a
// client that sends faster than the run takes is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "machine/text/keyboard.h"

namespace host {

struct ControlRequest {
    enum class Kind : std::uint8_t { key, mark };
    Kind kind = Kind::key;
    machine::text::KeyPress key{};
    std::string mark;  // the mark's note (may be empty)
};

class ControlQueue {
  public:
    static constexpr std::size_t kCapacity = 64;

    // False when the queue is full.
    bool push(ControlRequest request);
    // Everything queued, oldest first; empty when a server thread holds the lock just now.
    std::vector<ControlRequest> take();

  private:
    std::mutex mutex_;
    std::vector<ControlRequest> queued_;
};

}  // namespace host
