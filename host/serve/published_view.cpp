#include "host/serve/published_view.h"

#include <algorithm>
#include <cstring>

#include "host/serve/screen_png.h"

namespace host {

namespace {

machine::FrameRect united(const machine::FrameRect& a, const machine::FrameRect& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

PublishedView::PublishedView()
    : frame_(std::make_unique<machine::Frame>()),
      encode_frame_(std::make_unique<machine::Frame>()) {}

void PublishedView::copy_rows(const machine::Frame& frame, const machine::FrameRect& rect) {
    const auto first = static_cast<std::size_t>(rect.y) * machine::Frame::kWidth;
    const auto count = static_cast<std::size_t>(rect.height) * machine::Frame::kWidth;
    std::memcpy(frame_->pixels.data() + first, frame.pixels.data() + first,
                count * sizeof(std::uint32_t));
}

void PublishedView::publish_frame(const machine::Frame& frame,
                                  std::optional<machine::FrameRect> changed) {
    if (changed) {
        pending_rect_ = pending_rect_ ? united(*pending_rect_, *changed) : *changed;
    }
    if (pending_rect_) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return;
        }
        copy_rows(frame, *pending_rect_);
        ++versions_.frame;
        pending_rect_.reset();
        lock.unlock();
        changed_.notify_all();
    }
    if (pending_state_) {
        const std::string kept = *pending_state_;
        publish_state(kept);
    }
}

void PublishedView::publish_state(const std::string& state_json) {
    if (state_json == last_state_ && !pending_state_) {
        return;
    }
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        pending_state_ = state_json;
        return;
    }
    state_json_ = state_json;
    ++versions_.state;
    lock.unlock();
    changed_.notify_all();
    last_state_ = state_json;
    pending_state_.reset();
}

void PublishedView::close(const machine::Frame& frame, const std::string& state_json) {
    {
        const std::lock_guard lock(mutex_);
        *frame_ = frame;
        state_json_ = state_json;
        ++versions_.frame;
        ++versions_.state;
        versions_.closed = true;
    }
    changed_.notify_all();
}

PublishedView::Versions PublishedView::versions() const {
    const std::lock_guard lock(mutex_);
    return versions_;
}

PublishedView::Versions PublishedView::wait_for_change(const Versions& seen,
                                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return versions_ != seen; });
    return versions_;
}

PublishedView::Screen PublishedView::screen_png() {
    const std::lock_guard encoding(encode_mutex_);
    std::uint64_t version = 0;
    {
        const std::lock_guard lock(mutex_);
        version = versions_.frame;
        if (encoded_.png && encoded_.version == version) {
            return encoded_;
        }
        *encode_frame_ = *frame_;
    }
    encoded_ =
        Screen{version, std::make_shared<const std::string>(encode_screen_png(*encode_frame_))};
    return encoded_;
}

std::pair<std::uint64_t, std::string> PublishedView::state() const {
    const std::lock_guard lock(mutex_);
    return {versions_.state, state_json_};
}

}  // namespace host
