#include "host/serve/published_view.h"

#include <gtest/gtest.h>

#include <thread>

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(PublishedView, CountsChangesOfTheFrameAndTheState) {
    PublishedView view;
    auto frame = std::make_unique<machine::Frame>();
    const PublishedView::Versions start = view.versions();

    view.publish_frame(*frame, std::nullopt);  // nothing changed
    view.publish_state("{}");
    view.publish_state("{}");  // the same text
    PublishedView::Versions now = view.versions();
    EXPECT_EQ(now.frame, start.frame);
    EXPECT_EQ(now.state, start.state + 1);

    frame->at(10, 20) = 0xFF0000;
    view.publish_frame(*frame, machine::FrameRect{10, 20, 1, 1});
    now = view.versions();
    EXPECT_EQ(now.frame, start.frame + 1);
    EXPECT_EQ(*view.state().json, "{}");
    EXPECT_FALSE(now.closed);
}

TEST(PublishedView, ScreenIsEncodedOnceAVersionFromTheChangedRows) {
    PublishedView view;
    auto frame = std::make_unique<machine::Frame>();
    frame->at(0, 399) = 0x00FF00;
    view.publish_frame(*frame, machine::FrameRect{0, 399, 1, 1});
    const PublishedView::Screen first = view.screen_png();
    const PublishedView::Screen again = view.screen_png();
    EXPECT_EQ(first.png.get(), again.png.get());  // shared, not encoded anew
    EXPECT_EQ(first.version, view.versions().frame);

    frame->at(5, 5) = 0x0000FF;
    view.publish_frame(*frame, machine::FrameRect{5, 5, 1, 1});
    const PublishedView::Screen next = view.screen_png();
    EXPECT_NE(next.png.get(), first.png.get());
    EXPECT_GT(next.version, first.version);
}

TEST(PublishedView, UpdatesBringAClientFromItsVersionWithTheChangedPartOrTheWholeScreen) {
    PublishedView view;
    auto frame = std::make_unique<machine::Frame>();
    view.publish_frame(*frame, machine::FrameRect{0, 0, 640, 400});
    const PublishedView::Update first = view.screen_update(0);  // a new client: the whole screen
    EXPECT_TRUE(first.event->starts_with("event: screen\ndata: data:image/png;base64,"));

    frame->at(5, 7) = 0xFFFFFF;
    view.publish_frame(*frame, machine::FrameRect{5, 7, 1, 1});
    frame->at(9, 8) = 0xFFFFFF;
    view.publish_frame(*frame, machine::FrameRect{9, 8, 2, 2});
    // Both changes in one part, from the corner of their union.
    const PublishedView::Update patch = view.screen_update(first.version);
    EXPECT_TRUE(patch.event->starts_with("event: patch\ndata: 5 7 data:image/png;base64,"))
        << patch.event->substr(0, 40);
    EXPECT_EQ(patch.version, first.version + 2);
    // A second client at the same version shares the picture.
    EXPECT_EQ(view.screen_update(first.version).event.get(), patch.event.get());

    // A client further back than the view remembers, or a large change: the whole screen.
    for (std::size_t i = 0; i < PublishedView::kChangesKept; ++i) {
        view.publish_frame(*frame, machine::FrameRect{0, 0, 1, 1});
    }
    EXPECT_TRUE(view.screen_update(first.version).event->starts_with("event: screen\n"));
    const std::uint64_t before_large = view.versions().frame;
    view.publish_frame(*frame, machine::FrameRect{0, 0, 640, 200});
    EXPECT_TRUE(view.screen_update(before_large).event->starts_with("event: screen\n"));
}

// The frame periods between hand-overs keep their change for the next one, which carries the
// state too: one new version of each, one patch of the union, one message of the state for all.
TEST(PublishedView, ChangesBetweenHandOversGoOutWithTheNextOneAndTheStateBeside) {
    PublishedView view;
    auto frame = std::make_unique<machine::Frame>();
    view.publish_frame(*frame, machine::FrameRect{0, 0, 640, 400});
    const PublishedView::Versions start = view.versions();

    frame->at(100, 50) = 0xFFFFFF;
    view.note_change(machine::FrameRect{100, 50, 1, 1});
    frame->at(3, 2) = 0xFFFFFF;
    view.note_change(std::nullopt);
    view.note_change(machine::FrameRect{3, 2, 1, 1});
    EXPECT_EQ(view.versions(), start);  // nothing handed over yet

    view.publish(*frame, std::nullopt, "{\"t\":1}");
    const PublishedView::Versions now = view.versions();
    EXPECT_EQ(now.frame, start.frame + 1);
    EXPECT_EQ(now.state, start.state + 1);
    const PublishedView::Update patch = view.screen_update(start.frame);
    EXPECT_TRUE(patch.event->starts_with("event: patch\ndata: 3 2 data:image/png;base64,"))
        << patch.event->substr(0, 40);
    const PublishedView::State state = view.state();
    EXPECT_EQ(*state.json, "{\"t\":1}");
    EXPECT_EQ(*state.event, "event: state\ndata: {\"t\":1}\n\n");
    EXPECT_EQ(view.state().event.get(), state.event.get());

    // The same state again with no change of the frame hands nothing over.
    view.publish(*frame, std::nullopt, "{\"t\":1}");
    EXPECT_EQ(view.versions(), now);
}

TEST(PublishedView, WaitEndsAtAChangeOrTheClose) {
    PublishedView view;
    auto frame = std::make_unique<machine::Frame>();
    const PublishedView::Versions seen = view.versions();
    // Nothing new: the wait runs out and says so.
    EXPECT_EQ(view.wait_for_change(seen, 1ms), seen);

    std::thread machine_thread([&] {
        std::this_thread::sleep_for(20ms);
        view.publish_state("{\"a\":1}");
        view.close(*frame, "{\"a\":2}");
    });
    PublishedView::Versions now = view.wait_for_change(seen, 10s);
    EXPECT_NE(now, seen);
    while (!now.closed) {
        now = view.wait_for_change(now, 10s);
    }
    machine_thread.join();
    EXPECT_EQ(*view.state().json, "{\"a\":2}");
}

TEST(PublishedView, WatchersAreCountedWhileTheyLive) {
    PublishedView view;
    EXPECT_FALSE(view.watched());
    {
        const PublishedView::Watcher one(view);
        const PublishedView::Watcher two(view);
        EXPECT_TRUE(view.watched());
    }
    EXPECT_FALSE(view.watched());
}

}  // namespace
}  // namespace host
