/*
 * Checks how the text of a serving address becomes a host and a port, which hosts count as
 * loopback, and how the two are joined again for a URL. Brackets around IPv6 matter in both
 * directions, because its own colons would hide where the port starts.
 */
#include "host/serve/serve_address.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct AddressCase {
    const char* text;
    const char* host;
    int port;
    bool loopback;
};

TEST(ServeAddress, ParsesPortAloneOrWithAnAddress) {
    // A port alone means 127.0.0.1. Both ends of the port range, 0 and 65535, are accepted, and
    // the wildcard addresses are not loopback.
    const AddressCase cases[] = {
        {"8080", "127.0.0.1", 8080, true},        {"0", "127.0.0.1", 0, true},
        {"127.0.0.2:80", "127.0.0.2", 80, true},  {"localhost:65535", "localhost", 65535, true},
        {"0.0.0.0:8080", "0.0.0.0", 8080, false}, {"192.168.1.5:8080", "192.168.1.5", 8080, false},
        {"[::1]:8080", "::1", 8080, true},        {"[::]:8080", "::", 8080, false},
    };
    for (const AddressCase& c : cases) {
        std::string error;
        const std::optional<ServeAddress> address = parse_serve_address(c.text, &error);
        ASSERT_TRUE(address) << c.text << ": " << error;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->loopback(), c.loopback) << c.text;
    }
}

TEST(ServeAddress, RefusesWhatNamesNoAddressAndPort) {
    // 65536 is one past the last port, and "::1:8080" lacks the brackets that would set its port
    // apart.
    const char* const cases[] = {"",          "http",   "65536",          "-1",
                                 "80x",       ":8080",  "example.org:80", "1.2.3:80",
                                 "[::1]8080", "[::1]:", "[nonsense]:80",  "::1:8080"};
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(parse_serve_address(text, &error)) << text;
        // A refusal must also say why.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ServeAddress, AuthorityBracketsIpv6) {
    EXPECT_EQ(url_authority("127.0.0.1", 8080), "127.0.0.1:8080");
    EXPECT_EQ(url_authority("::1", 8080), "[::1]:8080");
}

}  // namespace
}  // namespace host
