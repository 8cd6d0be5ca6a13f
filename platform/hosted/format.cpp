// Hosted C runtime: vsnprintf() for the programs. The conversions they use (integers, characters,
// strings, with flags, width and precision) are formatted here without the host library's
// general-purpose machinery; anything else is handed to it whole.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// The output, cut at the buffer's end but counted in full, as vsnprintf counts it.
class Output {
  public:
    Output(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
    void put(char c) {
        // One byte is kept back for the NUL. Adding to length_ rather than subtracting from size_
        // keeps a size of 0 from wrapping, so nothing is stored then.
        if (length_ + 1 < size_) {
            buffer_[length_] = c;
        }
        // Counts dropped characters too. With size 4 and the text "abcde", "abc" is stored and
        // length_ reaches 5; finish() puts the NUL at index 3 and returns 5.
        ++length_;
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; ++i) {
            put(c);
        }
    }
    int finish() {
        if (size_ > 0) {
            buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
        }
        return static_cast<int>(length_);
    }

  private:
    char* buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
};

struct Field {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    // -1 means that no precision was given, which differs from 0: an explicit 0 turns off zero
    // padding and prints no digits for the value zero.
    int precision = -1;
};

// `sign` is '-', '+', ' ' or 0 for none.
void put_padded(Output& out, const Field& field, char sign, const char* digits, int count) {
    const int sign_length = sign != '\0' ? 1 : 0;
    const int zeros = field.precision > count ? field.precision - count : 0;
    // For "%6.3d" of -42 the sign takes 1, zeros is 1 and count is 2, so body is 4 and pad is 2:
    // the output is two spaces and "-042".
    const int body = sign_length + zeros + count;
    const int pad = field.width > body ? field.width - body : 0;
    // '0' pads between sign and digits unless a precision or '-' is given.
    const bool zero_pad = field.zero && !field.left && field.precision < 0;
    if (!field.left && !zero_pad) {
        out.repeat(' ', pad);
    }
    if (sign != '\0') {
        out.put(sign);
    }
    // Zero padding has to follow the sign: "%05d" of -42 has a pad of 2 and gives "-0042". The
    // zeros demanded by a precision come out here as well.
    out.repeat('0', zeros + (zero_pad ? pad : 0));
    for (int i = 0; i < count; ++i) {
        out.put(digits[i]);
    }
    if (field.left) {
        out.repeat(' ', pad);
    }
}

void put_unsigned(Output& out, const Field& field, char sign, unsigned value, unsigned base,
                  bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Filled from the back, since division yields the lowest digit first. A 32-bit value needs at
    // most 10 decimal or 8 hexadecimal digits.
    char digits[16];
    char* first = digits + sizeof digits;
    // The test comes after the first digit, so that zero still yields one "0".
    do {
        *--first = symbols[value % base];
        value /= base;
    } while (value != 0);
    int count = static_cast<int>(digits + sizeof digits - first);
    if (field.precision == 0 && count == 1 && *first == '0') {
        count = 0;  // "%.0d" of zero prints no digits
    }
    put_padded(out, field, sign, first, count);
}

}  // namespace

int format_text(char* buffer, std::size_t size, const char* format, std::va_list args) {
    std::va_list whole;
    // Copied before any argument is taken, because the fallback below must read the arguments
    // again from the first one. Both ways out of the function end this copy.
    va_copy(whole, args);
    Output out(buffer, size);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        Field field;
        // Flags may come in any order and may repeat. A '0' is taken as a flag here, so a width
        // can only start with 1 to 9.
        for (++p;; ++p) {
            if (*p == '-') {
                field.left = true;
            } else if (*p == '0') {
                field.zero = true;
            } else if (*p == '+') {
                field.plus = true;
            } else if (*p == ' ') {
                field.space = true;
            } else {
                break;
            }
        }
        while (*p >= '0' && *p <= '9') {
            field.width = field.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            // A point without digits means precision 0, as in "%.d". The loop below leaves p on
            // the conversion character.
            field.precision = 0;
            while (*++p >= '0' && *p <= '9') {
                field.precision = field.precision * 10 + (*p - '0');
            }
        }
        switch (*p) {
            case 'd':
            case 'i': {
                const int value = va_arg(args, int);
                // Negated as unsigned, because the lowest int has no positive counterpart:
                // -2147483648 becomes 2147483648 without signed overflow.
                const unsigned magnitude =
                    value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
                const char sign = value < 0 ? '-' : field.plus ? '+' : field.space ? ' ' : '\0';
                put_unsigned(out, field, sign, magnitude, 10, false);
                break;
            }
            case 'u':
                put_unsigned(out, field, '\0', va_arg(args, unsigned), 10, false);
                break;
            case 'x':
            case 'X':
                put_unsigned(out, field, '\0', va_arg(args, unsigned), 16, *p == 'X');
                break;
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                // A fresh Field carries over only '-' and the width, so a '0' flag or a precision
                // cannot put zeros before the character. Strings are treated the same way below.
                put_padded(out, Field{field.left, false, false, false, field.width, -1}, '\0', &c,
                           1);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) {
                    text = "(null)";
                }
                // With a precision, no byte past that limit is read, so the text needs a NUL only
                // if it is shorter than the limit.
                std::size_t length = field.precision >= 0
                                         ? strnlen(text, static_cast<std::size_t>(field.precision))
                                         : std::strlen(text);
                put_padded(out, Field{field.left, false, false, false, field.width, -1}, '\0', text,
                           static_cast<int>(length));
                break;
            }
            case '%':
                out.put('%');
                break;
            default: {
                // Length modifiers, floating point, '#', '*', '%n' and the rest: the host's own.
                const int wanted = std::vsnprintf(buffer, size, format, whole);
                va_end(whole);
                return wanted;
            }
        }
    }
    va_end(whole);
    return out.finish();
}

}  // namespace platform
