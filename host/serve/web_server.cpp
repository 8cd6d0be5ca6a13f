#include "host/serve/web_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/serve/access_token.h"
#include "host/serve/client_pool.h"
#include "host/serve/connection_socket.h"
#include "host/serve/event_stream.h"
#include "host/serve/page_assets.h"
#include "host/serve/stream_writer.h"

namespace host {

namespace {

// A stream with nothing new sends a comment this often, so that proxies keep it open.
constexpr std::chrono::milliseconds kKeepAliveInterval{10000};
constexpr std::size_t kLongestMark = 200;

// The paths there are; nothing else is answered, so no request can name a file.
bool known_path(const std::string& path) {
    for (const char* known :
         {"/", "/page.css", "/page.js", "/state.json", "/screen.png", "/events", "/key", "/mark"}) {
        if (path == known) {
            return true;
        }
    }
    return false;
}

// The page's own requests (its style, script and stream) carry the token in a cookie, set when
// the page was opened with ?token=: per port, so that two runs on one host keep theirs apart.
std::string cookie_name(int port) {
    return "tova-token-" + std::to_string(port);
}

std::string cookie_value(const httplib::Request& request, const std::string& name) {
    const std::string cookies = request.get_header_value("Cookie");
    std::size_t at = 0;
    while (at < cookies.size()) {
        const std::size_t end = std::min(cookies.find(';', at), cookies.size());
        std::string_view pair = std::string_view(cookies).substr(at, end - at);
        while (pair.starts_with(' ')) {
            pair.remove_prefix(1);
        }
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        at = end + 1;
    }
    return {};
}

// The token a request carries: Authorization: Bearer, else ?token=, else the page's cookie.
std::string request_token(const httplib::Request& request, int port) {
    static constexpr std::string_view kBearer = "Bearer ";
    const std::string header = request.get_header_value("Authorization");
    if (std::string_view(header).starts_with(kBearer)) {
        return header.substr(kBearer.size());
    }
    if (request.has_param("token")) {
        return request.get_param_value("token");
    }
    return cookie_value(request, cookie_name(port));
}

// Without a token the view is for this machine alone: a Host header naming anything else is a
// page elsewhere reaching in through a name that resolves to loopback.
bool loopback_host_header(const httplib::Request& request) {
    const std::string host = request.get_header_value("Host");
    const std::string name =
        host.starts_with('[') ? host.substr(1, host.find(']') - 1) : host.substr(0, host.find(':'));
    return ServeAddress{name, 0}.loopback();
}

const char* reason(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 413:
            return "request too large";
        case 414:
            return "request line too long";
        default:
            return "refused";
    }
}

// On the listening socket, so that every client's socket has them too. SO_REUSEADDR, not the
// library's SO_REUSEPORT: a second run on the same port is refused instead of sharing it.
void listening_socket_options(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const int send_buffer = ServeLimits::kSendBufferBytes;
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
}

void plain(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

struct WebServer::Impl {
    ServeSettings settings;
    PublishedView& view;
    ControlQueue& control;
    StreamWriter writer{view, kKeepAliveInterval, std::chrono::seconds(ServeLimits::kIdleSeconds)};
    httplib::Server server;
    std::thread thread;
    int port = 0;

    Impl(ServeSettings s, PublishedView& v, ControlQueue& c)
        : settings(std::move(s)), view(v), control(c) {}

    httplib::Server::HandlerResponse admit(const httplib::Request& request,
                                           httplib::Response& response) const;
    void routes();
    void stream(const httplib::Request& request, httplib::Response& response);
    void key(const httplib::Request& request, httplib::Response& response);
    void mark(const httplib::Request& request, httplib::Response& response);
};

httplib::Server::HandlerResponse WebServer::Impl::admit(const httplib::Request& request,
                                                        httplib::Response& response) const {
    using Answer = httplib::Server::HandlerResponse;
    response.set_header("Connection", "close");
    if (ClientPool::turning_away()) {
        plain(response, 503, "busy: too many clients");
        return Answer::Handled;
    }
    if (!settings.token.empty()) {
        if (!tokens_equal(settings.token, request_token(request, port))) {
            response.set_header("WWW-Authenticate", "Bearer");
            plain(response, 401, "unauthorized");
            return Answer::Handled;
        }
        if (request.path == "/" && request.has_param("token")) {
            response.set_header("Set-Cookie", cookie_name(port) + "=" + settings.token +
                                                  "; Path=/; HttpOnly; SameSite=Strict");
        }
    } else if (!loopback_host_header(request)) {
        plain(response, 403, "forbidden");
        return Answer::Handled;
    }
    response.headers.erase("Connection");
    if (!known_path(request.path)) {
        plain(response, 404, "not found");
        return Answer::Handled;
    }
    return Answer::Unhandled;
}

void WebServer::Impl::routes() {
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
         "connect-src 'self'; frame-ancestors 'none'"},
    });
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return admit(request, response);
        });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            plain(response, response.status, reason(response.status));
        }
    });
    const auto asset = [this](const char* path, std::string_view body, const char* type) {
        server.Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
            response.set_content(body.data(), body.size(), type);
        });
    };
    asset("/", page_html(), "text/html; charset=utf-8");
    asset("/page.css", page_css(), "text/css; charset=utf-8");
    asset("/page.js", page_js(), "text/javascript; charset=utf-8");
    server.Get("/state.json", [this](const httplib::Request&, httplib::Response& response) {
        view.freshen();
        response.set_content(*view.state_json(), "application/json");
    });
    server.Get("/screen.png", [this](const httplib::Request&, httplib::Response& response) {
        view.freshen();
        response.set_content(*view.screen_png(), "image/png");
    });
    server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
        stream(request, response);
    });
    server.Post("/key", [this](const httplib::Request& request, httplib::Response& response) {
        key(request, response);
    });
    server.Post("/mark", [this](const httplib::Request& request, httplib::Response& response) {
        mark(request, response);
    });
}

namespace {

struct StreamCursor {
    explicit StreamCursor(PublishedView& v) : watcher(v) {}
    PublishedView::Watcher watcher;
    PublishedView::Cursor at;
};

}  // namespace

void WebServer::Impl::stream(const httplib::Request& request, httplib::Response& response) {
    view.freshen();  // a stream that starts a view nobody watched starts from the run's now
    response.set_header("X-Accel-Buffering", "no");
    // The body runs to the connection's close. Its thread hands the socket to the writer, which
    // writes every stream, and waits; it closes the connection when the stream has ended.
    const std::optional<int> socket = connection_socket(
        {request.local_addr, request.local_port, request.remote_addr, request.remote_port});
    if (socket) {
        response.set_content_provider(
            "text/event-stream", [this, socket = *socket](std::size_t, httplib::DataSink& sink) {
                if (writer.serve(socket)) {
                    sink.done();  // the body's end after the last message
                }
                return false;  // then the connection closes
            });
        return;
    }
    // Written by its own thread when its socket is not found.
    auto cursor = std::make_shared<StreamCursor>(view);
    response.set_content_provider(
        "text/event-stream", [this, cursor](std::size_t, httplib::DataSink& sink) {
            if (cursor->at.ended) {
                sink.done();
                return true;
            }
            // What the run handed over since the last message:
            // the streams send at the pace of the hand-overs.
            const std::string message = view.next_message(cursor->at, kKeepAliveInterval);
            return sink.write(message.data(), message.size());
        });
}

void WebServer::Impl::key(const httplib::Request& request, httplib::Response& response) {
    if (!settings.control) {
        plain(response, 403, "read-only: the run was started without --serve-control");
        return;
    }
    std::string error;
    const std::optional<machine::text::KeyPress> key = settings.parse_key(request.body, &error);
    if (!key) {
        plain(response, 400, error);
        return;
    }
    if (!control.push(ControlRequest{ControlRequest::Kind::key, *key, {}})) {
        plain(response, 503, "busy: too many keys waiting");
        return;
    }
    response.status = 204;
}

void WebServer::Impl::mark(const httplib::Request& request, httplib::Response& response) {
    if (!settings.control) {
        plain(response, 403, "read-only: the run was started without --serve-control");
        return;
    }
    if (request.body.size() > kLongestMark || request.body.find('\n') != std::string::npos) {
        plain(response, 400, "a mark's note is one line of at most 200 bytes");
        return;
    }
    if (!control.push(ControlRequest{ControlRequest::Kind::mark, {}, request.body})) {
        plain(response, 503, "busy: too many marks waiting");
        return;
    }
    response.status = 204;
}

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebServer::~WebServer() {
    stop();
}

std::unique_ptr<WebServer> WebServer::start(const ServeSettings& settings, PublishedView& view,
                                            ControlQueue& control, std::string* error) {
    auto impl = std::make_unique<Impl>(settings, view, control);
    httplib::Server& server = impl->server;
    server.new_task_queue = [] { return new ClientPool(ServeLimits::kClients); };
    server.set_read_timeout(ServeLimits::kIdleSeconds);
    server.set_write_timeout(ServeLimits::kIdleSeconds);
    server.set_keep_alive_timeout(ServeLimits::kKeepAliveSeconds);
    server.set_keep_alive_max_count(100);
    server.set_payload_max_length(ServeLimits::kBodyBytes);
    server.set_socket_options(listening_socket_options);
    impl->routes();
    const ServeAddress& address = settings.address;
    if (address.port == 0) {
        impl->port = server.bind_to_any_port(address.host);
    } else if (server.bind_to_port(address.host, address.port)) {
        impl->port = address.port;
    }
    if (impl->port <= 0) {
        *error = "cannot listen at " + url_authority(address.host, address.port) +
                 " (the port is in use, or the address is not this machine's)";
        return nullptr;
    }
    impl->thread = std::thread([&server] { server.listen_after_bind(); });
    return std::unique_ptr<WebServer>(new WebServer(std::move(impl)));
}

int WebServer::port() const {
    return impl_->port;
}

void WebServer::stop() {
    if (impl_->thread.joinable()) {
        impl_->view.end_streams();  // ended already when the run has closed the view
        impl_->server.stop();
        impl_->thread.join();
        impl_->writer.stop();
    }
}

}  // namespace host
