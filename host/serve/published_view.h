// What the browser view shows, handed over by the machine's thread: the latest frame and state,
// and each hand-over's message for the streams (the state's new part and the screen's changed
// part, made once on that thread for every client). The machine's thread only ever tries the
// lock: when a server thread holds it, the change waits for the next frame, so the run never
// waits for a client. Nothing is handed over while nobody watches or asks: a request that finds
// the view idle asks and waits a moment for the next frame period's hand-over.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "host/serve/hand_over_signal.h"
#include "host/serve/served_state.h"
#include "machine/frame.h"

namespace host {

class PublishedView {
  public:
    // `fresh_wait`: how long a request waits for a hand-over when the view is idle (zero: the
    // owner hands everything over as it comes, and nobody waits).
    explicit PublishedView(std::chrono::milliseconds fresh_wait = std::chrono::milliseconds(0));

    // --- the machine's thread ---
    // The state as /state.json has it, and as the stream's message of the hand-over (the event
    // log's lines new since the last hand-over only).
    using StateTexts = ServedTexts;
    // A frame period's change, kept for the next hand-over.
    void note_change(std::optional<machine::FrameRect> changed);
    // Hands over the frame's change kept so far and `state` (when given and not the same as the
    // last); false when a server thread held the lock, and the state must come again.
    bool publish(const machine::Frame& frame, const StateTexts* state);
    // The run ended: the last frame (unless null: the one handed over last stays) and state are
    // handed over and every stream ends.
    void close(const machine::Frame* frame, const StateTexts& state);
    // Every stream ends (as at the close, with what was handed over last); for a server that
    // stops without the run's close.
    void end_streams();
    // Whether any client streams the view, or a request waits for a hand-over.
    [[nodiscard]] bool watched() const { return watchers_.load(std::memory_order_relaxed) > 0; }
    [[nodiscard]] bool asked() const { return asked_.load(std::memory_order_relaxed); }

    // --- the server's threads ---
    // Asks for a hand-over and waits for it (at most fresh_wait) when nobody streams the view.
    void freshen();
    // The state, as /state.json has it.
    [[nodiscard]] std::shared_ptr<const std::string> state_json() const;
    // The latest frame as PNG bytes, encoded at most once a hand-over.
    std::shared_ptr<const std::string> screen_png();

    // A stream's place: the last hand-over it has.
    struct Cursor {
        std::uint64_t seen = 0;  // 0: none yet
        bool ended = false;
    };
    // Waits (at most `timeout`) for a hand-over after the cursor's, then brings the cursor to
    // the latest: the messages of the hand-overs since, or, for a new stream or one further
    // behind than the view remembers, the whole screen and state; with the end after the close.
    // A keep-alive when the wait ran out, or the hand-overs had nothing new.
    std::string next_message(Cursor& cursor, std::chrono::milliseconds timeout);
    // The same without waiting: nullopt when nothing was handed over since the cursor's, empty
    // when the hand-overs since had nothing to say.
    std::optional<std::string> catch_up(Cursor& cursor);

    // For one thread writing every stream: the count of hand-overs (and of wake-ups) to wait on,
    // and a wake-up without a hand-over (a stream came, or the writer stops).
    [[nodiscard]] std::uint32_t signal_count() const;
    void wait_for_signal(std::uint32_t seen, std::chrono::milliseconds timeout) const;
    void wake_streams();

    // Counts a streaming client while it lives.
    class Watcher {
      public:
        explicit Watcher(PublishedView& view) : view_(view) { ++view_.watchers_; }
        ~Watcher() { --view_.watchers_; }
        Watcher(const Watcher&) = delete;
        Watcher& operator=(const Watcher&) = delete;

      private:
        PublishedView& view_;
    };

    // How many hand-overs keep their message, and the largest patch (pixels).
    static constexpr std::size_t kHandOversKept = 64;
    static constexpr int kLargestPatch = machine::Frame::kWidth * machine::Frame::kHeight / 4;

  private:
    struct Whole {
        std::uint64_t hand_over = 0;
        std::uint64_t frame_version = 0;
        bool closed = false;
        std::shared_ptr<const std::string> png;
        std::string screen;                          // the stream's message of the png
        std::shared_ptr<const std::string> message;  // the screen's and the state's
    };
    // The whole screen and state as of the latest hand-over, encoded once for all who ask.
    Whole whole();
    // Under mutex_ (shared): the messages since `seen` in `parts`, false when they are not all
    // kept and the stream needs the whole.
    bool caught_up(std::uint64_t seen,
                   std::vector<std::shared_ptr<const std::string>>& parts) const;
    void signal_hand_over();
    // Under mutex_: the frame's change and the state (when given), with `message` for the
    // streams; and the count and message alone.
    void take(const machine::Frame& frame, const std::optional<machine::FrameRect>& rect,
              std::shared_ptr<const std::string> whole_state,
              std::shared_ptr<const std::string> message);
    void count_hand_over(std::shared_ptr<const std::string> message);

    // Shared by the server's threads, which only read; the machine's thread only tries it.
    mutable std::shared_mutex mutex_;
    HandOverSignal signal_;  // raised after each hand-over; the streams wait on it
    std::mutex ask_mutex_;
    std::condition_variable asked_for_;               // for the requests that asked
    std::unique_ptr<machine::Frame> frame_;           // under mutex_
    std::shared_ptr<const std::string> state_whole_;  // under mutex_
    std::uint64_t hand_overs_ = 0;                    // under mutex_
    std::uint64_t frame_version_ = 0;                 // under mutex_: the frame's changes
    bool closed_ = false;                             // under mutex_
    // Under mutex_, by hand-over modulo the size; null: that hand-over made no message (nobody
    // streamed), and a stream that missed it starts again from the whole.
    std::array<std::shared_ptr<const std::string>, kHandOversKept> messages_{};
    std::array<std::uint64_t, kHandOversKept> message_numbers_{};

    // The machine thread's own: the change a busy lock kept back, and the last state taken.
    std::optional<machine::FrameRect> pending_rect_;
    std::string last_state_;

    std::mutex encode_mutex_;  // taken before mutex_, never while the machine's thread waits
    std::unique_ptr<machine::Frame> encode_frame_;
    Whole encoded_;  // under encode_mutex_

    const std::chrono::milliseconds fresh_wait_;
    std::atomic<int> watchers_{0};
    std::atomic<bool> asked_{false};
};

}  // namespace host
