/*
 * Drives a real WebServer over loopback HTTP and checks what it answers: status codes, content
 * types, the event stream, and which posted keys and marks come through. Each test begins with
 * start(), which publishes one screen and one state into view_, brings the server up and points
 * client_ at it. Published data flows from view_ out through the responses; accepted posts flow
 * the other way into control_, which the tests drain with take(). The view has to be closed before
 * the server is stopped, and TearDown keeps that order.
 */
#include "host/serve/web_server.h"

#include "host/cli/key_names.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

namespace host {
namespace {

// The wrong token tried below has the same length and differs only in its last character, so a
// comparison that stops early would let it through.
constexpr const char* kToken = "0123456789abcdef0123";

// A server on a free loopback port with a screen and a state published.
class WebServerTest : public ::testing::Test {
  protected:
    // An empty token starts the server without one, and `control` decides whether posts to /key
    // are taken. Publishing comes before the server starts, so the first request already finds a
    // screen and a state.
    void start(const std::string& token, bool control) {
        auto frame = std::make_unique<machine::Frame>();
        frame->at(1, 1) = 0xFFFFFF;
        view_.note_change(machine::FrameRect{0, 0, 640, 400});
        const PublishedView::StateTexts state{R"({"program":"TOVA"})", R"({"program":"TOVA"})"};
        view_.publish(*frame, &state);
        std::string error;
        // Port 0 lets the system pick a free port, so runs side by side do not collide; the real
        // number is known only from port() afterwards.
        server_ =
            WebServer::start(ServeSettings{ServeAddress{"127.0.0.1", 0}, token, control, parse_key},
                             view_, control_, &error);
        ASSERT_TRUE(server_) << error;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_read_timeout(5);
    }
    // Runs even when start() failed, hence the null check. Closing the view first lets an open
    // event stream end before stop(). The stream test has closed the view itself by then, so
    // close() must bear a second call.
    void TearDown() override {
        if (server_) {
            view_.close(nullptr, {"{}", "{}"});
            server_->stop();
        }
    }
    static httplib::Headers bearer(const std::string& token) {
        return {{"Authorization", "Bearer " + token}};
    }
    // No response at all gives -1, which matches no HTTP status, so a broken connection fails the
    // comparison instead of being dereferenced.
    int get(const std::string& path, const httplib::Headers& headers = {}) {
        const httplib::Result result = client_->Get(path, headers);
        return result ? result->status : -1;
    }

    // The server works on view_ and control_ while it runs. They are declared before server_ and
    // so destroyed after it; keep this order.
    PublishedView view_;
    ControlQueue control_;
    std::unique_ptr<WebServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

// Pages, post-only paths, an unknown path and paths that climb out of the root: all must give the
// same 401, so that the answer does not tell which of them exist.
const char* const kEveryPath[] = {
    "/",    "/page.css", "/page.js", "/state.json",    "/screen.png",       "/events",
    "/key", "/mark",     "/nothing", "/../etc/passwd", "/%2e%2e/etc/passwd"};

TEST_F(WebServerTest, WithoutTheRightTokenEveryPathIs401) {
    start(kToken, true);
    for (const char* path : kEveryPath) {
        EXPECT_EQ(get(path), 401) << path;
        EXPECT_EQ(get(path, bearer("0123456789abcdef0124")), 401) << path;
        EXPECT_EQ(get(std::string(path) + "?token=wrong"), 401) << path;
        const httplib::Result post = client_->Post(path, "a", "text/plain");
        ASSERT_TRUE(post) << path;
        EXPECT_EQ(post->status, 401) << path;
        EXPECT_EQ(post->body, "unauthorized\n") << path;
    }
}

TEST_F(WebServerTest, WithTheTokenTheKnownPathsAnswerAndNoOtherDoes) {
    start(kToken, false);
    struct Case {
        const char* path;
        int status;
        const char* type;
    };
    // A null type marks the rows whose Content-Type is not checked; Cache-Control is checked for
    // errors as well as pages.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/page.js", 200, "text/javascript; charset=utf-8"},
        {"/page.css", 200, "text/css; charset=utf-8"},
        {"/state.json", 200, "application/json"},
        {"/screen.png", 200, "image/png"},
        {"/nothing", 404, nullptr},
        {"/../etc/passwd", 404, nullptr},
        {"/%2e%2e/etc/passwd", 404, nullptr},
        {"/%2E%2E%2Fetc%2Fpasswd", 404, nullptr},
        {"/page.js/..", 404, nullptr},
    };
    for (const Case& c : cases) {
        const httplib::Result result = client_->Get(c.path, bearer(kToken));
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path;
        if (c.type != nullptr) {
            EXPECT_EQ(result->get_header_value("Content-Type"), c.type) << c.path;
        }
        EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store") << c.path;
    }
    EXPECT_EQ(get(std::string("/state.json?token=") + kToken), 200);
    const httplib::Result png = client_->Get("/screen.png", bearer(kToken));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(client_->Get("/state.json", bearer(kToken))->body, R"({"program":"TOVA"})");
}

TEST_F(WebServerTest, KeysAndMarksOnlyWithControlAndThroughTheQueue) {
    start(kToken, true);
    struct Case {
        const char* path;
        const char* body;
        int status;
    };
    // Four rows are accepted and three refused with 400. Only the accepted ones may reach the
    // queue, in posting order, so the mark is the fourth request taken, at index 3.
    const Case cases[] = {
        {"/key", "a", 204},           {"/key", "F1", 204}, {"/key", "SPACE", 204},
        {"/key", "NOT-A-KEY", 400},   {"/key", "", 400},   {"/mark", "valve opened", 204},
        {"/mark", "two\nlines", 400},
    };
    for (const Case& c : cases) {
        const httplib::Result result = client_->Post(c.path, bearer(kToken), c.body, "text/plain");
        ASSERT_TRUE(result) << c.path << " " << c.body;
        EXPECT_EQ(result->status, c.status) << c.path << " " << c.body << ": " << result->body;
    }
    const std::vector<ControlRequest> taken = control_.take();
    // Stops the test on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(taken.size(), 4U);
    EXPECT_EQ(std::get<std::uint8_t>(taken[0].key), 'a');
    EXPECT_EQ(taken[3].kind, ControlRequest::Kind::mark);
    EXPECT_EQ(taken[3].mark, "valve opened");
    // 65,536 bytes is over the limit for a body, which has a status of its own, 413, apart from
    // the 400 for bad text.
    const httplib::Result large =
        client_->Post("/mark", bearer(kToken), std::string(64 * 1024, 'x'), "text/plain");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
}

// The token is right here, so the refusal is 403 and not 401, and nothing may have been queued.
TEST_F(WebServerTest, ReadOnlyRefusesKeys) {
    start(kToken, false);
    const httplib::Result result = client_->Post("/key", bearer(kToken), "a", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
    EXPECT_TRUE(control_.take().empty());
}

TEST_F(WebServerTest, WithoutATokenOnlyALoopbackHostIsAnswered) {
    // With no token the Host header decides. Its port need not be the server's, as 1234 shows, but
    // the name must match whole: the last case merely begins with 127.0.0.1.
    start("", false);
    EXPECT_EQ(get("/state.json"), 200);
    EXPECT_EQ(get("/state.json", {{"Host", "localhost:1234"}}), 200);
    EXPECT_EQ(get("/state.json", {{"Host", "[::1]:1234"}}), 200);
    EXPECT_EQ(get("/state.json", {{"Host", "evil.example:1234"}}), 403);
    EXPECT_EQ(get("/state.json", {{"Host", "127.0.0.1.evil.example"}}), 403);
}

TEST_F(WebServerTest, StreamSendsTheScreenAndTheStateThenEndsWithTheRun) {
    start(kToken, false);
    std::string received;
    httplib::Client stream("127.0.0.1", server_->port());
    stream.set_read_timeout(10);
    // Get() below blocks until the stream ends, so another thread has to close the view. It polls
    // for at most 500 times 10 ms and then closes anyway, so a stream that is never seen cannot
    // hang the test. With the 200 ms after it that stays under the client's 10 s timeout.
    std::thread closer([&] {
        // The run ends once the stream has what was published.
        for (int i = 0; i < 500 && !view_.watched(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string stopped = R"({"program":"TOVA","state":"stopped"})";
        view_.close(nullptr, {stopped, stopped});
    });
    const httplib::Result result =
        stream.Get("/events", bearer(kToken), [&](const char* data, std::size_t length) {
            // A chunk may end in the middle of an event, so the pieces are joined and searched
            // only at the end. Returning false would cancel the request.
            received.append(data, length);
            return true;
        });
    // Must come before the first ASSERT: that returns on failure, and destroying a thread not yet
    // joined terminates the program.
    closer.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/event-stream");
    EXPECT_NE(received.find("event: screen\ndata: data:image/png;base64,iVBORw0KGgo"),
              std::string::npos);
    EXPECT_NE(received.find("event: state\ndata: {\"program\":\"TOVA\"}\n\n"), std::string::npos);
    EXPECT_NE(received.find("\"state\":\"stopped\""), std::string::npos);
    EXPECT_NE(received.find("event: end"), std::string::npos);
}

}  // namespace
}  // namespace host
