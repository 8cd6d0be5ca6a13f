// The browser view's access token: made from the kernel's random bytes or read from a file,
// and compared in a time that does not depend on where the two first differ.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// 32 hexadecimal digits (128 random bits); empty when the kernel gives no random bytes.
std::string generate_access_token();

// The token in `path`: its first line, spaces around it dropped. nullopt with a one-line reason
// in `error` when the file cannot be read or the token is shorter than 16 characters or holds
// anything but printable ASCII without spaces.
std::optional<std::string> read_access_token(const std::string& path, std::string* error);

// Equal as byte strings; the time depends only on the lengths, never on the contents.
bool tokens_equal(std::string_view expected, std::string_view given);

}  // namespace host
