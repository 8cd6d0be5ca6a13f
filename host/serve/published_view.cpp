#include "host/serve/published_view.h"

#include <algorithm>
#include <cstring>

#include "host/serve/event_stream.h"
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
      encode_frame_(std::make_unique<machine::Frame>()) {
    state_ = State{0, std::make_shared<const std::string>("{}"),
                   std::make_shared<const std::string>(state_event("{}"))};
}

void PublishedView::copy_rect(const machine::Frame& frame, const machine::FrameRect& rect) {
    const auto width = static_cast<std::size_t>(rect.width);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::memcpy(frame_->row(y) + rect.x, frame.row(y) + rect.x, width * sizeof(std::uint32_t));
    }
}

void PublishedView::note_change(std::optional<machine::FrameRect> changed) {
    if (changed) {
        pending_rect_ = pending_rect_ ? united(*pending_rect_, *changed) : *changed;
    }
}

void PublishedView::publish_frame(const machine::Frame& frame,
                                  std::optional<machine::FrameRect> changed) {
    note_change(changed);
    hand_over(&frame);
}

void PublishedView::publish_state(const std::string& state_json) {
    keep_state(state_json);
    hand_over(nullptr);
}

void PublishedView::publish(const machine::Frame& frame, std::optional<machine::FrameRect> changed,
                            const std::string& state_json) {
    note_change(changed);
    keep_state(state_json);
    hand_over(&frame);
}

void PublishedView::keep_state(const std::string& state_json) {
    if (state_json != last_state_ || pending_state_) {
        pending_state_ = state_json;
    }
}

void PublishedView::hand_over(const machine::Frame* frame) {
    const bool rect = frame != nullptr && pending_rect_;
    if (!rect && !pending_state_) {
        return;
    }
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;  // kept for the next frame
    }
    if (rect) {
        copy_rect(*frame, *pending_rect_);
        count_frame(*pending_rect_);
        pending_rect_.reset();
    }
    if (pending_state_) {
        set_state(*pending_state_);
        last_state_ = std::move(*pending_state_);
        pending_state_.reset();
    }
    lock.unlock();
    changed_.notify_all();
}

void PublishedView::close(const machine::Frame& frame, const std::string& state_json) {
    {
        const std::lock_guard lock(mutex_);
        *frame_ = frame;
        set_state(state_json);
        count_frame({0, 0, machine::Frame::kWidth, machine::Frame::kHeight});
        versions_.closed = true;
    }
    changed_.notify_all();
    closed_.notify_all();
}

void PublishedView::count_frame(const machine::FrameRect& rect) {
    ++versions_.frame;
    changes_[versions_.frame % kChangesKept] = Change{versions_.frame, rect};
}

void PublishedView::set_state(const std::string& state_json) {
    ++versions_.state;
    state_ = State{versions_.state, std::make_shared<const std::string>(state_json),
                   std::make_shared<const std::string>(state_event(state_json))};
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

void PublishedView::wait_for_close(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    closed_.wait_for(lock, timeout, [&] { return versions_.closed; });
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
    auto png = std::make_shared<const std::string>(encode_screen_png(*encode_frame_));
    encoded_ = Screen{version, png, std::make_shared<const std::string>(screen_event(*png))};
    return encoded_;
}

PublishedView::Update PublishedView::screen_update(std::uint64_t seen) {
    std::unique_lock patching(patch_mutex_);
    if (patch_.update.event && patch_.from == seen && patch_.update.version == versions().frame) {
        return patch_.update;
    }
    std::vector<std::uint32_t> pixels;
    std::optional<machine::FrameRect> area;
    std::uint64_t version = 0;
    {
        const std::lock_guard lock(mutex_);
        version = versions_.frame;
        if (seen != 0 && seen < version && version - seen <= kChangesKept) {
            for (std::uint64_t v = seen + 1; v <= version; ++v) {
                const Change& change = changes_[v % kChangesKept];
                if (change.version != v) {
                    area.reset();
                    break;
                }
                area = area ? united(*area, change.rect) : change.rect;
            }
        }
        if (area && area->width * area->height <= kLargestPatch) {
            pixels = cut_rect(*frame_, *area);
        } else {
            area.reset();
        }
    }
    if (area) {
        const std::string png = encode_png(pixels, area->width, area->height);
        patch_ = {
            seen,
            {version, std::make_shared<const std::string>(patch_event(area->x, area->y, png))}};
        return patch_.update;
    }
    patching.unlock();
    const Screen screen = screen_png();
    return {screen.version, screen.event};
}

PublishedView::State PublishedView::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

}  // namespace host
