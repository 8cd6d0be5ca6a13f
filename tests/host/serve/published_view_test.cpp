#include "host/serve/published_view.h"

#include <gtest/gtest.h>

#include <thread>

namespace host {
namespace {

using namespace std::chrono_literals;

PublishedView::StateTexts texts(const std::string& whole, const std::string& news = "{}") {
    return {whole, news};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

const std::string kKeepAlive = ": still here\n\n";

// A stream's next message, or a keep-alive when nothing new has come.
std::string next(PublishedView& view, PublishedView::Cursor& cursor) {
    return view.next_message(cursor, 0ms);
}

TEST(PublishedView, ANewStreamStartsFromTheWholeScreenAndState) {
    PublishedView view;
    const PublishedView::Watcher watcher(view);
    auto frame = std::make_unique<machine::Frame>();
    frame->at(10, 20) = 0xFF0000;
    view.note_change(machine::FrameRect{10, 20, 1, 1});
    const auto state = texts(R"({"t":1,"events":["a"]})", R"({"t":1,"log":["a"]})");
    ASSERT_TRUE(view.publish(*frame, &state));
    EXPECT_EQ(*view.state_json(), state.whole);

    PublishedView::Cursor cursor;
    const std::string first = next(view, cursor);
    EXPECT_TRUE(first.starts_with("event: screen\ndata: data:image/png;base64,iVBORw0KGgo"))
        << first.substr(0, 40);
    EXPECT_NE(first.find("event: state\ndata: " + state.whole + "\n\n"), std::string::npos);
    EXPECT_EQ(next(view, cursor), kKeepAlive);  // nothing new

    // The same state again with no change of the frame hands nothing over.
    ASSERT_TRUE(view.publish(*frame, &state));
    EXPECT_EQ(next(view, cursor), kKeepAlive);
    // The PNG is encoded once a frame, for every request.
    EXPECT_EQ(view.screen_png().get(), view.screen_png().get());
}

// The frame periods between hand-overs keep their change for the next one, which carries the
// state's new part beside it: one message, made once, for every stream that keeps up.
TEST(PublishedView, AHandOverIsTheStatesNewsAndTheChangedPartOfTheScreen) {
    PublishedView view;
    const PublishedView::Watcher watcher(view);
    auto frame = std::make_unique<machine::Frame>();
    view.note_change(machine::FrameRect{0, 0, 640, 400});
    ASSERT_TRUE(view.publish(*frame, nullptr));
    PublishedView::Cursor one;
    PublishedView::Cursor two;
    next(view, one);
    next(view, two);

    frame->at(100, 50) = 0xFFFFFF;
    view.note_change(machine::FrameRect{100, 50, 1, 1});
    frame->at(3, 2) = 0xFFFFFF;
    view.note_change(std::nullopt);
    view.note_change(machine::FrameRect{3, 2, 1, 1});
    EXPECT_EQ(next(view, one), kKeepAlive);  // nothing handed over yet

    const auto state = texts(R"({"t":2,"events":["a","b"]})", R"({"t":2,"log":["b"]})");
    ASSERT_TRUE(view.publish(*frame, &state));
    const std::string message = next(view, one);
    EXPECT_TRUE(message.starts_with("event: state\ndata: " + state.news +
                                    "\n\n"
                                    "event: patch\ndata: 3 2 data:image/png;base64,"))
        << message.substr(0, 80);
    EXPECT_EQ(next(view, two), message);

    // A large change goes out as the whole screen.
    view.note_change(machine::FrameRect{0, 0, 640, 200});
    ASSERT_TRUE(view.publish(*frame, nullptr));
    EXPECT_TRUE(next(view, one).starts_with("event: screen\ndata: data:image/png;base64,"));
}

// A stream behind by a few hand-overs gets each one's message in order (no line of the log is
// lost); one further behind than the view remembers starts again from the whole.
TEST(PublishedView, AStreamBehindCatchesUpInOrderOrStartsAgain) {
    PublishedView view;
    const PublishedView::Watcher watcher(view);
    auto frame = std::make_unique<machine::Frame>();
    PublishedView::Cursor cursor;
    const auto first = texts(R"({"n":0})");
    view.publish(*frame, &first);
    next(view, cursor);

    for (int n = 1; n <= 3; ++n) {
        const auto state =
            texts("{\"n\":" + std::to_string(n) + "}", "{\"log\":[\"" + std::to_string(n) + "\"]}");
        ASSERT_TRUE(view.publish(*frame, &state));
    }
    EXPECT_EQ(next(view, cursor),
              "event: state\ndata: {\"log\":[\"1\"]}\n\n"
              "event: state\ndata: {\"log\":[\"2\"]}\n\n"
              "event: state\ndata: {\"log\":[\"3\"]}\n\n");

    for (std::size_t n = 0; n <= PublishedView::kHandOversKept; ++n) {
        const auto state = texts("{\"m\":" + std::to_string(n) + "}");
        ASSERT_TRUE(view.publish(*frame, &state));
    }
    const std::string again = next(view, cursor);
    EXPECT_TRUE(again.starts_with("event: screen\n")) << again.substr(0, 40);
    EXPECT_EQ(count(again, "event: state\n"), 1u);
    EXPECT_NE(again.find(R"({"m":64})"), std::string::npos);
}

// Nobody watching: no messages are made, and a request that needs the run's now asks for it and
// waits for the next hand-over (or its time runs out when none comes).
TEST(PublishedView, AnIdleViewIsHandedOverWhenARequestAsks) {
    PublishedView view(200ms);
    auto frame = std::make_unique<machine::Frame>();
    EXPECT_FALSE(view.asked());
    view.freshen();  // nobody hands over: the wait runs out
    EXPECT_TRUE(view.asked());

    std::atomic<bool> answered{false};
    std::thread request([&] {
        view.freshen();
        answered = true;
    });
    const auto state = texts(R"({"asked":true})");
    while (!answered) {  // the machine's frame periods: a hand-over once asked, even if unchanged
        view.publish(*frame, &state);
        std::this_thread::yield();
    }
    request.join();
    EXPECT_FALSE(view.asked());
    EXPECT_EQ(*view.state_json(), state.whole);

    // With a stream, the view is handed over as it comes: nobody asks.
    const PublishedView::Watcher watcher(view);
    view.freshen();
    EXPECT_FALSE(view.asked());
}

TEST(PublishedView, TheCloseEndsEveryStream) {
    PublishedView view;
    const PublishedView::Watcher watcher(view);
    auto frame = std::make_unique<machine::Frame>();
    PublishedView::Cursor behind;
    PublishedView::Cursor late;
    const auto state = texts(R"({"a":1})");
    view.publish(*frame, &state);
    next(view, behind);

    std::thread machine_thread([&] {
        std::this_thread::sleep_for(20ms);
        view.close(frame.get(), texts(R"({"a":2})", R"({"a":2,"log":["end"]})"));
    });
    const std::string message = view.next_message(behind, 10s);  // woken by the close
    machine_thread.join();
    EXPECT_TRUE(message.starts_with("event: state\ndata: {\"a\":2,\"log\":[\"end\"]}\n\n"));
    EXPECT_TRUE(message.ends_with("event: end\ndata: the run has ended\n\n"));
    EXPECT_TRUE(behind.ended);
    EXPECT_TRUE(next(view, late).ends_with("event: end\ndata: the run has ended\n\n"));
    EXPECT_EQ(*view.state_json(), R"({"a":2})");
}

// A server that stops without the run's close ends its streams all the same.
TEST(PublishedView, AStoppingServerEndsTheStreams) {
    PublishedView view;
    const PublishedView::Watcher watcher(view);
    auto frame = std::make_unique<machine::Frame>();
    PublishedView::Cursor cursor;
    const auto state = texts(R"({"a":1})");
    view.publish(*frame, &state);
    next(view, cursor);

    std::thread stopping_server([&] {
        std::this_thread::sleep_for(20ms);
        view.end_streams();
    });
    EXPECT_EQ(view.next_message(cursor, 10s), "event: end\ndata: the run has ended\n\n");
    stopping_server.join();
    EXPECT_TRUE(cursor.ended);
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
