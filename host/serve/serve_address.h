// Where the browser view listens: `--serve [ADDRESS:]PORT`, a loopback address unless one is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct ServeAddress {
    std::string host = "127.0.0.1";  // numeric, or "localhost"
    int port = 0;                    // 0: any free port, chosen when the server starts

    // 127.0.0.0/8, ::1 or "localhost": only this machine can reach it.
    [[nodiscard]] bool loopback() const;
};

// "8080", "0.0.0.0:8080", "192.168.1.5:8080", "[::1]:8080", "localhost:8080". nullopt with a
// one-line reason in `error` otherwise (a name other than localhost is refused: numbers say
// exactly which interface listens).
std::optional<ServeAddress> parse_serve_address(std::string_view text, std::string* error);

// The address as a URL's authority: "127.0.0.1:8080", "[::1]:8080".
std::string url_authority(const std::string& host, int port);

}  // namespace host
