/*
 * Turns ADDRESS:PORT text into a checked host and port, and a host and port into a URL's form.
 * parse_serve_address splits the text by its shape and has inet_pton check a numeric host; every
 * shape's port then goes through parse_port. No name is resolved here.
 */
#include "host/serve/serve_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace host {

namespace {

bool is_ipv4(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool is_ipv6(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

std::optional<int> parse_port(std::string_view text) {
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that does not fit, so "80x" leaves `end` short of
    // the text's end and is refused.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port < 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

bool ServeAddress::loopback() const {
    if (host == "localhost" || host == "::1") {
        return true;
    }
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return false;
    }
    return (ntohl(address.s_addr) >> 24) == 127;
}

// `error` must not be null: each refusal writes through it.
std::optional<ServeAddress> parse_serve_address(std::string_view text, std::string* error) {
    ServeAddress address;
    std::string_view port_text = text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            *error = "'" + std::string(text) + "' is not [ADDRESS]:PORT";
            return std::nullopt;
        }
        address.host = std::string(text.substr(1, close - 1));
        port_text = text.substr(close + 2);
        if (!is_ipv6(address.host)) {
            *error = "'" + address.host + "' is not an IPv6 address";
            return std::nullopt;
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Split at the last colon: a bare "::1" gives the host ":" and is refused for want of
        // brackets.
        address.host = std::string(text.substr(0, colon));
        port_text = text.substr(colon + 1);
        if (address.host != "localhost" && !is_ipv4(address.host)) {
            *error = "'" + address.host +
                     "' is not an IPv4 address or localhost (IPv6 goes in brackets: [::1]:PORT)";
            return std::nullopt;
        }
    }
    const std::optional<int> port = parse_port(port_text);
    if (!port) {
        *error = "'" + std::string(port_text) + "' is not a port number (0..65535)";
        return std::nullopt;
    }
    address.port = *port;
    return address;
}

std::string url_authority(const std::string& host, int port) {
    // A colon in the host means IPv6, whose own colons would run into the port's without brackets.
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}

}  // namespace host
