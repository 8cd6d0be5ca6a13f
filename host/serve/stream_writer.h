// One thread writing every stream of the view: at each hand-over it wakes once and sends each
// stream what it has not had, without blocking, where a thread a stream would each wake and poll
// the socket twice before its write. A stream whose client reads too slowly keeps what did not
// fit, gets nothing more until that has gone (then the hand-overs it missed, or the whole screen),
// and is dropped once nothing of it has gone for the idle time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "host/serve/published_view.h"

namespace host {

class StreamWriter {
  public:
    StreamWriter(PublishedView& view, std::chrono::milliseconds keep_alive,
                 std::chrono::milliseconds idle);
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Writes the stream to `socket` (the response's head sent, its body chunked) and returns
    // when it ends: true after its last message (the run ended; the closing chunk is the
    // caller's), false when the client went or stalled and must be closed. The calling thread
    // only waits.
    bool serve(int socket);
    // Every stream still open is dropped and the thread ends.
    void stop();

  private:
    struct Stream {
        explicit Stream(PublishedView& view, int s) : watcher(view), socket(s) {}
        PublishedView::Watcher watcher;
        int socket;
        PublishedView::Cursor cursor;
        std::string unsent;  // chunk-framed bytes the socket did not take yet
        // When bytes last went, or the message being sent began (or the stream).
        std::chrono::steady_clock::time_point last_sent;
        enum class Outcome { open, ended, dropped } outcome = Outcome::open;
    };
    using Clock = std::chrono::steady_clock;

    void run();
    // Under mutex_: what is new for the stream, sent as far as the socket takes it. Returns
    // the time it should be looked at again without a hand-over.
    Clock::time_point write(Stream& stream, Clock::time_point now);

    PublishedView& view_;
    const std::chrono::milliseconds keep_alive_;
    const std::chrono::milliseconds idle_;
    std::mutex mutex_;
    std::condition_variable finished_;  // a stream's outcome came
    std::list<Stream> streams_;         // under mutex_
    bool stopping_ = false;             // under mutex_
    std::thread thread_;                // made with the first stream
};

}  // namespace host
