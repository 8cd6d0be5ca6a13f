#include "host/serve/stream_writer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "host/serve/connection_socket.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// One end of a socket, as connection_socket compares them.
std::pair<std::string, int> end_of(int socket, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's own cast
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    EXPECT_EQ(peer ? getpeername(socket, raw, &length) : getsockname(socket, raw, &length), 0);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return {text, ntohs(address.sin_port)};
}

TEST(ConnectionSocket, FindsEachEndOfALoopbackConnectionByItsAddresses) {
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's own cast
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    ASSERT_EQ(bind(listening, raw, sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listening, raw, &length), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, raw, sizeof address), 0);
    const int served = accept(listening, nullptr, nullptr);
    ASSERT_GE(served, 0);

    const auto [local, local_port] = end_of(served, false);
    const auto [remote, remote_port] = end_of(served, true);
    EXPECT_EQ(connection_socket({local, local_port, remote, remote_port}), served);
    // Both ends are this process's: the other way round is the client's socket.
    EXPECT_EQ(connection_socket({remote, remote_port, local, local_port}), client);
    EXPECT_EQ(connection_socket({local, local_port, remote, remote_port + 1}), std::nullopt);
    EXPECT_EQ(connection_socket({"127.0.0.2", local_port, remote, remote_port}), std::nullopt);
    for (const int s : {served, client, listening}) {
        close(s);
    }
}

// A view with a frame handed over, and a stream of it on one end of a socket pair.
class StreamWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
        const timeval timeout{10, 0};  // a fault fails the test instead of hanging it
        setsockopt(ends_[1], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        hand_over(1);
    }
    void TearDown() override {
        writer_.stop();
        close(ends_[0]);
        close(ends_[1]);
    }
    void hand_over(int x) {
        frame_->at(x, 0) = 0xFFFFFF;
        view_.note_change(machine::FrameRect{x, 0, 1, 1});
        const std::string json = R"({"x":)" + std::to_string(x) + "}";
        const PublishedView::StateTexts state{json, json};
        // As the machine's next frame would when the writer held the lock.
        while (!view_.publish(*frame_, &state)) {
            std::this_thread::yield();
        }
    }
    // What the client's end receives until `until` is in it.
    std::string receive_until(const std::string& until) {
        while (received_.find(until) == std::string::npos) {
            char buffer[4096];
            const ssize_t got = recv(ends_[1], buffer, sizeof buffer, 0);
            if (got <= 0) {
                ADD_FAILURE() << "the stream stopped before " << until;
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return received_;
    }

    PublishedView view_;
    // No keep-alive comes within the client's wait for a message.
    StreamWriter writer_{view_, 1h, 5s};
    std::unique_ptr<machine::Frame> frame_ = std::make_unique<machine::Frame>();
    int ends_[2] = {-1, -1};
    std::string received_;
};

TEST_F(StreamWriterTest, AStreamHasTheWholeThenEachHandOverInTurnThenTheEnd) {
    auto served = std::async(std::launch::async, [&] { return writer_.serve(ends_[0]); });
    receive_until(R"({"x":1})");
    EXPECT_TRUE(received_.starts_with("event: screen\ndata: data:image/png;base64,"));
    hand_over(2);
    hand_over(3);
    receive_until(R"({"x":3})");
    const std::string ended = R"({"x":"end"})";
    view_.close(nullptr, {ended, ended});
    receive_until("event: end");
    EXPECT_TRUE(served.get());  // the last message is out: the caller may close
    const std::size_t second = received_.find(R"({"x":2})");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(received_.find("event: patch\ndata: 2 0 ", second), std::string::npos);
    EXPECT_LT(second, received_.find(R"({"x":3})"));
    EXPECT_LT(received_.find(R"({"x":3})"), received_.find(ended));
    EXPECT_EQ(received_.find("event: screen", 1), std::string::npos);  // kept up: patches only
}

TEST_F(StreamWriterTest, AClientThatHasGoneIsDroppedAndTheOthersGoOn) {
    int gone[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, gone), 0);
    close(gone[1]);
    auto dropped = std::async(std::launch::async, [&] { return writer_.serve(gone[0]); });
    auto served = std::async(std::launch::async, [&] { return writer_.serve(ends_[0]); });
    EXPECT_FALSE(dropped.get());
    hand_over(2);
    receive_until(R"({"x":2})");
    writer_.stop();  // a server that stops drops the streams still open
    EXPECT_FALSE(served.get());
    close(gone[0]);
}

}  // namespace
}  // namespace host
