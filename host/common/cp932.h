// Conversions between the host's UTF-8 and the programs' code page 932 (Shift-JIS), through
// glibc's iconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// nullopt when the text holds a character that code page 932 cannot represent or is no UTF-8.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);

// Decodes a byte stream that may arrive in pieces: a lead byte at the end of one piece is kept
// until its trail byte comes. Bytes that are no valid CP932 become U+FFFD.
class Cp932Decoder {
  public:
    Cp932Decoder();
    ~Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;

    std::string decode(std::string_view bytes);
    // What is still held back (a lone lead byte), as U+FFFD.
    std::string finish();

  private:
    // Opened with the first byte that is not ASCII; nullptr when iconv has no CP932.
    void* converter_ = nullptr;
    bool opened_ = false;
    std::string pending_;
};

}  // namespace host
