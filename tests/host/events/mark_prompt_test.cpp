/*
 * Types into the one-line prompt for a mark, by way of open, type, erase and then enter or cancel,
 * and checks the text it holds and gives back.
 */
#include <gtest/gtest.h>

#include "host/events/mark_prompt.h"

namespace {

TEST(MarkPrompt, EditsOneLineOfText) {
    host::MarkPrompt prompt;
    prompt.type("ignored while closed");
    prompt.open();
    prompt.type("valve ");
    prompt.type("open\xC3\xA9");  // "opené"
    prompt.erase();               // the é, both of its bytes
    prompt.type("ed\n\t");        // control characters are left out
    EXPECT_EQ(prompt.title_text(), "mark: valve opened_ (Enter adds it, Esc cancels)");
    EXPECT_EQ(prompt.enter(), std::optional<std::string>("valve opened"));
    EXPECT_FALSE(prompt.is_open());
}

TEST(MarkPrompt, NothingTypedOrCancelledAddsNoMark) {
    host::MarkPrompt prompt;
    prompt.open();
    prompt.type("   ");
    // Spaces alone count as nothing typed. enter also drops them: the prompt is empty when opened
    // again.
    EXPECT_EQ(prompt.enter(), std::nullopt);
    prompt.open();
    EXPECT_EQ(prompt.text(), "");
    prompt.erase();
    prompt.cancel();
    EXPECT_FALSE(prompt.is_open());
}

TEST(MarkPrompt, LongTextIsCutAtAWholeCharacter) {
    host::MarkPrompt prompt;
    prompt.open();
    prompt.type("a");
    for (int n = 0; n < 150; ++n) {
        prompt.type("\xC3\xA9");
    }
    // One byte for the "a" and two for each é make the size odd, so the last é that fits leaves
    // one byte of the limit unused.
    EXPECT_EQ(prompt.text().size(), host::MarkPrompt::kMaxBytes - 1);
    EXPECT_EQ(prompt.text().back(), '\xA9');
}

}  // namespace
