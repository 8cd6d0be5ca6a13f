/*
 * Pins the exact text of the event stream's messages and the Base64 that carries a picture inside
 * one, since a blank line is what ends an event for the client.
 */
#include "host/serve/event_stream.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(EventStream, Base64AsRfc4648) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encoded(plain), encoded) << plain;
    }
    // The explicit length keeps the zero byte, which would otherwise end the string. The sextets
    // 63, 48, 3 and 62 give "/wD+", covering both symbols of the alphabet.
    EXPECT_EQ(base64_encoded(std::string("\xFF\x00\xFE", 3)), "/wD+");
}

TEST(EventStream, EventsAreNamedAndEndWithABlankLine) {
    EXPECT_EQ(screen_event("foo"), "event: screen\ndata: data:image/png;base64,Zm9v\n\n");
    EXPECT_EQ(state_event("{\"a\":1}"), "event: state\ndata: {\"a\":1}\n\n");
    EXPECT_TRUE(end_event().starts_with("event: end\ndata: "));
    EXPECT_TRUE(keep_alive_event().starts_with(":"));
}

}  // namespace
}  // namespace host
