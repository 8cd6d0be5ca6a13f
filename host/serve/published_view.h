// What the browser view shows, handed over by the machine's thread: the latest frame and the
// latest state (JSON text), each with a version that counts its changes. The machine's thread only
// ever tries the lock: when a server thread holds it, the change waits for the next frame, so the
// run never waits for a client. The server's threads wait for news here and share one PNG of each
// frame, made by the first client that asks for it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "machine/frame.h"

namespace host {

class PublishedView {
  public:
    PublishedView();

    // --- the machine's thread ---
    // Called every frame period with the frame as shown and what changed since the last call
    // (nothing: only a change left over from a busy lock is handed over).
    void publish_frame(const machine::Frame& frame, std::optional<machine::FrameRect> changed);
    // A frame period whose change is kept for the next publish_frame: the frame is handed over
    // only as often as the streams send, not every frame period.
    void note_change(std::optional<machine::FrameRect> changed);
    // Called now and then; a text equal to the last one changes nothing.
    void publish_state(const std::string& state_json);
    // Both at once: the streams are woken once for the two.
    void publish(const machine::Frame& frame, std::optional<machine::FrameRect> changed,
                 const std::string& state_json);
    // The run ended: the last frame and state are handed over and every stream ends.
    void close(const machine::Frame& frame, const std::string& state_json);
    // Whether any client streams the view (what the machine's thread may skip otherwise).
    [[nodiscard]] bool watched() const { return watchers_.load(std::memory_order_relaxed) > 0; }

    // --- the server's threads ---
    struct Versions {
        std::uint64_t frame = 0;
        std::uint64_t state = 0;
        bool closed = false;
        friend bool operator==(const Versions&, const Versions&) = default;
    };
    [[nodiscard]] Versions versions() const;
    // The versions once they differ from `seen`, or after `timeout`.
    Versions wait_for_change(const Versions& seen, std::chrono::milliseconds timeout) const;
    // Returns at the close, or after `timeout`.
    void wait_for_close(std::chrono::milliseconds timeout) const;

    struct Screen {
        std::uint64_t version = 0;
        std::shared_ptr<const std::string> png;
        std::shared_ptr<const std::string> event;  // the stream's "screen" message of it
    };
    // The latest frame as PNG bytes, encoded at most once a version.
    Screen screen_png();
    // The stream's message that brings a client from frame version `seen` (0: none yet) to the
    // latest: the part changed since then when the view still knows it and it is small, else
    // the whole screen.
    struct Update {
        std::uint64_t version = 0;
        std::shared_ptr<const std::string> event;
    };
    Update screen_update(std::uint64_t seen);
    // The latest state and its version: as JSON, and as the stream's "state" message, each made
    // once for every client.
    struct State {
        std::uint64_t version = 0;
        std::shared_ptr<const std::string> json;
        std::shared_ptr<const std::string> event;
    };
    [[nodiscard]] State state() const;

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

    // How many frame versions keep their changed rectangle, and the largest patch (pixels).
    static constexpr std::size_t kChangesKept = 64;
    static constexpr int kLargestPatch = machine::Frame::kWidth * machine::Frame::kHeight / 4;

  private:
    struct Change {
        std::uint64_t version = 0;
        machine::FrameRect rect;
    };
    void copy_rect(const machine::Frame& frame, const machine::FrameRect& rect);
    void count_frame(const machine::FrameRect& rect);  // under mutex_
    void set_state(const std::string& state_json);     // under mutex_
    void keep_state(const std::string& state_json);
    // What is pending (the frame's change only with the frame), unless a server thread holds the
    // lock: then it waits for the next call.
    void hand_over(const machine::Frame* frame);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Apart from changed_, so that the streams waiting for their next time to send are not woken
    // by every frame.
    mutable std::condition_variable closed_;
    std::unique_ptr<machine::Frame> frame_;       // under mutex_
    State state_;                                 // under mutex_
    Versions versions_;                           // under mutex_
    std::array<Change, kChangesKept> changes_{};  // under mutex_, by version modulo the size

    // The machine thread's own: what a busy lock kept back.
    std::optional<machine::FrameRect> pending_rect_;
    std::optional<std::string> pending_state_;
    std::string last_state_;

    // The last patch made, for the clients that come from the same version to the same one.
    struct Patch {
        std::uint64_t from = 0;
        Update update;
    };
    std::mutex patch_mutex_;  // taken before mutex_
    Patch patch_;             // under patch_mutex_

    std::mutex encode_mutex_;  // taken before mutex_, never while the machine's thread waits
    std::unique_ptr<machine::Frame> encode_frame_;
    Screen encoded_;  // under encode_mutex_

    std::atomic<int> watchers_{0};
};

}  // namespace host
