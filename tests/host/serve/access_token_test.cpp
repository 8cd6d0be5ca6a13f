/*
 * Checks the access token's whole life: making one, comparing one that was given, and reading one
 * from a file. The comparison and file cases run from tables whose rows hold an input and the
 * outcome it must have. The file cases share one path under the temporary directory, so each row
 * is written out before it is read back, and the directory goes at the end.
 */
#include "host/serve/access_token.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace host {
namespace {

TEST(AccessToken, GeneratedTokensAreHexAndDiffer) {
    const std::string a = generate_access_token();
    const std::string b = generate_access_token();
    ASSERT_EQ(a.size(), 32U);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(AccessToken, EqualOnlyWhenEveryByteAndTheLengthAgree) {
    struct Case {
        const char* expected;
        const char* given;
        bool equal;
    };
    // The near misses differ in the last byte's case, in the first byte, or in length by one
    // either way, so a comparison that stops early or looks only at a prefix fails a row.
    const Case cases[] = {
        {"0123456789abcdef", "0123456789abcdef", true},
        {"0123456789abcdef", "0123456789abcdeF", false},
        {"0123456789abcdef", "1123456789abcdef", false},
        {"0123456789abcdef", "0123456789abcde", false},
        {"0123456789abcdef", "0123456789abcdef0", false},
        {"0123456789abcdef", "", false},
        {"", "", false},  // no token is never a match
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokens_equal(c.expected, c.given), c.equal) << c.expected << " / " << c.given;
    }
}

TEST(AccessToken, FileGivesItsFirstLineTrimmed) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "access_token_test";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* content;
        const char* token;  // nullptr: refused
    };
    // Spaces and a carriage return at the ends are trimmed, but a space inside or a byte outside
    // ASCII refuses the token. An empty first line is refused too, without going on to the good
    // second one.
    const Case cases[] = {
        {"  s3cret-token-for-the-lab \nsecond line\n", "s3cret-token-for-the-lab"},
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdef\r\n", "0123456789abcdef"},
        {"short\n", nullptr},
        {"\n0123456789abcdef\n", nullptr},
        {"0123456789 abcdef\n", nullptr},
        {"0123456789abcdef\xC3\xA9\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / "token").string();
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the read. Binary mode keeps the \r\n row as written.
        std::ofstream(path, std::ios::binary) << c.content;
        std::string error;
        const std::optional<std::string> token = read_access_token(path, &error);
        if (c.token == nullptr) {
            EXPECT_FALSE(token) << c.content;
            EXPECT_NE(error.find(path), std::string::npos) << error;
        } else {
            ASSERT_TRUE(token) << c.content << ": " << error;
            EXPECT_EQ(*token, c.token);
        }
    }
    std::string error;
    EXPECT_FALSE(read_access_token((dir / "missing").string(), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host
