/*
 * Hands the run's screen and state to many readers while holding up the publishing thread as
 * little as possible. note_change gathers what changed; publish builds one message for all
 * streams, stores it with the new pixels under mutex_ and raises the signal. A stream in
 * next_message then collects the messages it missed from a small ring, or a whole picture and
 * state when the ring no longer reaches back far enough. whole() caches that picture for streams
 * and single requests alike. encode_mutex_ is taken before mutex_, never while holding it.
 */
#include "host/serve/published_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/serve/event_stream.h"
#include "host/serve/screen_png.h"

namespace host {

namespace {

// The smallest rectangle around both, including pixels in neither: 10x10 at (0, 0) and 10x10 at
// (20, 5) give 30x15 at (0, 0).
machine::FrameRect united(const machine::FrameRect& a, const machine::FrameRect& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Goes row by row so that pixels beside the rectangle stay as they are; the rectangle must lie
// inside both frames.
void copy_rect(const machine::Frame& from, machine::Frame& to, const machine::FrameRect& rect) {
    const auto width = static_cast<std::size_t>(rect.width);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::memcpy(to.row(y) + rect.x, from.row(y) + rect.x, width * sizeof(std::uint32_t));
    }
}

// The screen's part of a hand-over's message: the changed part, or the whole screen when the
// part is large.
std::string screen_message(const machine::Frame& frame, const machine::FrameRect& rect) {
    if (rect.width * rect.height > PublishedView::kLargestPatch) {
        return screen_event(encode_screen_png(frame));
    }
    return patch_event(rect.x, rect.y, encode_png(cut_rect(frame, rect), rect.width, rect.height));
}

}  // namespace

PublishedView::PublishedView(std::chrono::milliseconds fresh_wait)
    : frame_(std::make_unique<machine::Frame>()),
      state_whole_(std::make_shared<const std::string>("{}")),
      encode_frame_(std::make_unique<machine::Frame>()),
      fresh_wait_(fresh_wait) {}

// Changes add up until a publish succeeds. The pending rectangle has no lock, so this and publish
// belong on the same thread.
void PublishedView::note_change(std::optional<machine::FrameRect> changed) {
    if (changed) {
        pending_rect_ = pending_rect_ ? united(*pending_rect_, *changed) : *changed;
    }
}

bool PublishedView::publish(const machine::Frame& frame, const StateTexts* state) {
    const bool new_state = state != nullptr && state->whole != last_state_;
    // A request waiting in freshen needs a hand-over even when nothing changed, hence the third
    // condition.
    if (!pending_rect_ && !new_state && !asked()) {
        return true;
    }
    // Made before the lock, on this thread, once for every stream.
    std::shared_ptr<const std::string> message;
    // With nobody watching, no picture is encoded and the ring gets a null message, which later
    // sends a stream to whole().
    if (watched()) {
        std::string text = new_state ? state_event(state->news) : std::string();
        if (pending_rect_) {
            text += screen_message(frame, *pending_rect_);
        }
        message = std::make_shared<const std::string>(std::move(text));
    }
    auto whole = new_state ? std::make_shared<const std::string>(state->whole) : nullptr;
    // A reader holding the lock must not stall the run. On failure the rectangle and last_state_
    // stay untouched, so the next call offers the same changes again, joined with newer ones.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return false;  // kept for the next frame
    }
    take(frame, pending_rect_, std::move(whole), std::move(message));
    lock.unlock();
    signal_hand_over();
    pending_rect_.reset();
    if (new_state) {
        last_state_ = state->whole;
    }
    return true;
}

void PublishedView::close(const machine::Frame* frame, const StateTexts& state) {
    std::string text = state_event(state.news);
    if (frame != nullptr) {
        text += screen_event(encode_screen_png(*frame));
    }
    auto message = std::make_shared<const std::string>(std::move(text));
    auto whole = std::make_shared<const std::string>(state.whole);
    {
        const std::lock_guard lock(mutex_);
        const machine::FrameRect all{0, 0, machine::Frame::kWidth, machine::Frame::kHeight};
        // Without a frame the stored one is passed only to fill the parameter: with no rectangle,
        // nothing is copied.
        take(frame != nullptr ? *frame : *frame_,
             frame != nullptr ? std::optional(all) : std::nullopt, std::move(whole),
             std::move(message));
        closed_ = true;
    }
    signal_hand_over();
}

void PublishedView::end_streams() {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        // The message is empty but not null, so a stream that is up to date receives just the end
        // event instead of a whole screen.
        count_hand_over(std::make_shared<const std::string>());
        closed_ = true;
    }
    signal_hand_over();
}

void PublishedView::signal_hand_over() {
    signal_.raise();
    // A request that checked just before this waits out its time; its answer is no older.
    asked_for_.notify_all();
}

void PublishedView::take(const machine::Frame& frame, const std::optional<machine::FrameRect>& rect,
                         std::shared_ptr<const std::string> whole_state,
                         std::shared_ptr<const std::string> message) {
    if (rect) {
        copy_rect(frame, *frame_, *rect);
        // The version moves only with the pixels, so whole() can reuse its PNG after a hand-over
        // that changed just the state.
        ++frame_version_;
    }
    if (whole_state) {
        state_whole_ = std::move(whole_state);
    }
    count_hand_over(std::move(message));
    asked_.store(false, std::memory_order_relaxed);
}

// Needs mutex_ held exclusively. The number stored beside each message tells a reader whether the
// slot still holds the hand-over it wants.
void PublishedView::count_hand_over(std::shared_ptr<const std::string> message) {
    ++hand_overs_;
    messages_[hand_overs_ % kHandOversKept] = std::move(message);
    message_numbers_[hand_overs_ % kHandOversKept] = hand_overs_;
}

void PublishedView::freshen() {
    if (fresh_wait_.count() == 0 || watched()) {
        return;  // handed over as it comes, or at most one hand-over old
    }
    {
        const std::shared_lock lock(mutex_);
        if (closed_) {
            return;
        }
    }
    std::unique_lock lock(ask_mutex_);
    // Read before asking, so that a hand-over made right after the request already counts as the
    // answer.
    const std::uint32_t before = signal_.count();
    asked_.store(true, std::memory_order_relaxed);
    asked_for_.wait_for(lock, fresh_wait_, [&] { return signal_.count() != before; });
}

std::shared_ptr<const std::string> PublishedView::state_json() const {
    const std::shared_lock lock(mutex_);
    return state_whole_;
}

std::shared_ptr<const std::string> PublishedView::screen_png() {
    return whole().png;
}

PublishedView::Whole PublishedView::whole() {
    // Held through the encoding, so readers arriving together wait for one PNG instead of each
    // making their own.
    const std::lock_guard encoding(encode_mutex_);
    std::shared_ptr<const std::string> state;
    {
        // Number, closed flag, state and pixels are read under one lock and so belong to the same
        // hand-over. The slow encoding works on the copy after the lock is released.
        const std::shared_lock lock(mutex_);
        if (encoded_.hand_over == hand_overs_ && encoded_.png) {
            return encoded_;
        }
        encoded_.hand_over = hand_overs_;
        encoded_.closed = closed_;
        state = state_whole_;
        if (!encoded_.png || encoded_.frame_version != frame_version_) {
            *encode_frame_ = *frame_;
            encoded_.frame_version = frame_version_;
            encoded_.png.reset();
        }
    }
    if (!encoded_.png) {
        encoded_.png = std::make_shared<const std::string>(encode_screen_png(*encode_frame_));
        encoded_.screen = screen_event(*encoded_.png);
    }
    encoded_.message = std::make_shared<const std::string>(encoded_.screen + state_event(*state));
    return encoded_;
}

std::string PublishedView::next_message(Cursor& cursor, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + timeout;
    for (;;) {
        // Read before looking for news: a hand-over that lands in between changes the count, and
        // the wait below returns at once.
        const std::uint32_t signal = signal_.count();
        if (std::optional<std::string> news = catch_up(cursor)) {
            return news->empty() ? keep_alive_event() : std::move(*news);
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            return keep_alive_event();
        }
        // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the time is over.
        signal_.wait_while(signal, std::chrono::ceil<std::chrono::milliseconds>(until - now));
    }
}

std::optional<std::string> PublishedView::catch_up(Cursor& cursor) {
    std::vector<std::shared_ptr<const std::string>> parts;
    std::uint64_t latest = 0;
    bool closed = false;
    bool whole_needed = true;
    {
        const std::shared_lock lock(mutex_);
        if (hand_overs_ == cursor.seen) {
            return std::nullopt;
        }
        latest = hand_overs_;
        closed = closed_;
        whole_needed = !caught_up(cursor.seen, parts);
    }
    std::string message;
    // whole() takes mutex_ itself, so it is called after the lock above is released. A newer
    // hand-over may have come meanwhile; its number and closed flag replace those read before, or
    // the stream would be sent the same news twice.
    if (whole_needed) {
        const Whole start = whole();
        message = *start.message;
        latest = start.hand_over;
        closed = start.closed;
    } else {
        for (const auto& part : parts) {
            message += *part;
        }
    }
    cursor.seen = latest;
    if (closed) {
        message += end_event();
        cursor.ended = true;
    }
    return message;
}

std::uint32_t PublishedView::signal_count() const {
    return signal_.count();
}

void PublishedView::wait_for_signal(std::uint32_t seen, std::chrono::milliseconds timeout) const {
    signal_.wait_while(seen, timeout);
}

void PublishedView::wake_streams() {
    signal_.raise();
}

// Needs mutex_ held. With seen 10 and hand_overs_ 12 it collects messages 11 and 12 in order. A
// cursor at 0 has had no screen for patches to build on, and one gap makes the rest useless, so
// both give false with no parts.
bool PublishedView::caught_up(std::uint64_t seen,
                              std::vector<std::shared_ptr<const std::string>>& parts) const {
    if (seen == 0 || hand_overs_ - seen > kHandOversKept) {
        return false;
    }
    for (std::uint64_t n = seen + 1; n <= hand_overs_; ++n) {
        const std::size_t at = n % kHandOversKept;
        if (message_numbers_[at] != n || !messages_[at]) {
            parts.clear();
            return false;
        }
        parts.push_back(messages_[at]);
    }
    return true;
}

}  // namespace host
