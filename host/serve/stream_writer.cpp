#include "host/serve/stream_writer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "host/serve/event_stream.h"

namespace host {

namespace {

// How soon a stream its client has not read is tried again while nothing is handed over.
constexpr std::chrono::milliseconds kRetry{100};

}  // namespace

StreamWriter::StreamWriter(PublishedView& view, std::chrono::milliseconds keep_alive,
                           std::chrono::milliseconds idle)
    : view_(view), keep_alive_(keep_alive), idle_(idle) {}

StreamWriter::~StreamWriter() {
    stop();
}

bool StreamWriter::serve(int socket) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        return false;
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    const auto stream = streams_.emplace(streams_.end(), view_, socket);
    stream->last_sent = Clock::now();
    view_.wake_streams();  // the new stream gets the whole screen at once
    finished_.wait(lock, [&] { return stream->outcome != Stream::Outcome::open; });
    const bool ended = stream->outcome == Stream::Outcome::ended;
    streams_.erase(stream);
    return ended;
}

void StreamWriter::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Stream& stream : streams_) {
            if (stream.outcome == Stream::Outcome::open) {
                stream.outcome = Stream::Outcome::dropped;
            }
        }
    }
    finished_.notify_all();
    view_.wake_streams();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StreamWriter::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Read before the streams look, so that a hand-over after they have is not slept over.
        const std::uint32_t signal = view_.signal_count();
        const Clock::time_point now = Clock::now();
        Clock::time_point next = now + keep_alive_;
        bool finished = false;
        for (Stream& stream : streams_) {
            if (stream.outcome == Stream::Outcome::open) {
                next = std::min(next, write(stream, now));
                finished = finished || stream.outcome != Stream::Outcome::open;
            }
        }
        lock.unlock();
        if (finished) {
            finished_.notify_all();
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
        view_.wait_for_signal(signal, std::max(wait, std::chrono::milliseconds(1)));
        lock.lock();
    }
}

StreamWriter::Clock::time_point StreamWriter::write(Stream& stream, Clock::time_point now) {
    if (stream.unsent.empty()) {
        if (std::optional<std::string> news = view_.catch_up(stream.cursor)) {
            stream.unsent = std::move(*news);
        }
        if (stream.unsent.empty() && now - stream.last_sent >= keep_alive_) {
            stream.unsent = keep_alive_event();
        }
        if (stream.unsent.empty()) {
            return stream.last_sent + keep_alive_;
        }
        stream.last_sent = now;  // the idle time counts from the message's start
    }
    const ssize_t sent = ::send(stream.socket, stream.unsent.data(), stream.unsent.size(),
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
        stream.unsent.erase(0, static_cast<std::size_t>(sent));
        stream.last_sent = now;
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        stream.outcome = Stream::Outcome::dropped;  // the client has gone
        return now;
    }
    if (stream.unsent.empty()) {
        if (stream.cursor.ended) {
            stream.outcome = Stream::Outcome::ended;
        }
        return stream.last_sent + keep_alive_;
    }
    // The client has not taken it all: nothing new until it has, and dropped when none of it
    // goes for the idle time.
    if (now - stream.last_sent >= idle_) {
        stream.outcome = Stream::Outcome::dropped;
    }
    return now + kRetry;
}

}  // namespace host
