// The browser view's HTTP server, on threads of its own: the page, /state.json, /screen.png, the
// stream of changes (/events, server-sent events) and, with control allowed, /key and /mark. It
// reads only what the run publishes (PublishedView) and writes only to the ControlQueue, so no
// client ever reaches the machine or holds up its thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/serve/control_queue.h"
#include "host/serve/published_view.h"
#include "host/serve/serve_address.h"

namespace host {

struct ServeSettings {
    ServeAddress address;
    // Every request must carry it (Authorization: Bearer TOKEN, or ?token=TOKEN) unless empty.
    std::string token;
    bool control = false;  // /key and /mark take requests
    // A key's name as the page sends it (the names of a script's `key` line); nullopt with why
    // in the string otherwise.
    std::function<std::optional<machine::text::KeyPress>(std::string_view, std::string*)> parse_key;
};

// Limits that keep one client from starving the others or the host.
struct ServeLimits {
    static constexpr int kClients = 32;          // served at once; more are answered 503 and closed
    static constexpr int kIdleSeconds = 5;       // for a request's next bytes, or a write
    static constexpr int kKeepAliveSeconds = 1;  // an idle connection between requests
    static constexpr std::size_t kBodyBytes = 4096;
    // What the kernel holds for a client that has not read it: a stalled stream fills this in a
    // few seconds and is dropped kIdleSeconds later, rather than queueing megabytes first.
    static constexpr int kSendBufferBytes = 32 * 1024;
};

class WebServer {
  public:
    // Listens at once; nullptr with why in `error` when the address cannot be bound.
    static std::unique_ptr<WebServer> start(const ServeSettings& settings, PublishedView& view,
                                            ControlQueue& control, std::string* error);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The port listened on (the one chosen when port 0 was asked for).
    [[nodiscard]] int port() const;
    // Stops listening and waits for the clients' threads (PublishedView::close ends streams).
    void stop();

  private:
    struct Impl;
    explicit WebServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
