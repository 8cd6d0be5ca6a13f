/*
 * Turns pixels into PNG files and reads them back through libpng. Each writer ends in
 * write_pixels, which takes rows of one byte per channel, sends them to an OutputFile and commits
 * it only once libpng has finished; an earlier failure returns without the commit. read_png goes
 * the other way and accepts frame-sized pictures only. A libpng error does not come back as a
 * return value: on_png_error stores the text in a PngErrorState and jumps to the setjmp of the
 * function at work, which frees the libpng structs and reports the text.
 */
#include "host/outputs/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "host/outputs/output_file.h"
#include "machine/printer/pr201_render.h"

namespace host {

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Callers may pass a null `error` when they need no reason, so messages are set through here
// rather than by writing to the pointer.
void set_error(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

// libpng reports errors through longjmp; this handler turns them into a message instead.
struct PngErrorState {
    // Filled by on_png_error before the jump and read in the setjmp branch, so it has to be
    // declared before setjmp in the function that owns it.
    std::string message;
};

// libpng requires that an error handler does not return. The text is copied into the state first,
// because the code after the jump has no other way to get it.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state != nullptr) {
        state->message = message;
    }
    png_longjmp(png, 1);
}

// An empty handler keeps warnings quiet; with a null one libpng would print them on stderr. The
// picture is still written or read.
void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace

// Passes the frame's own pixel array on to the general overload, which expects kHeight rows of
// kWidth pixels without gaps.
bool write_png(const std::string& path, const machine::Frame& frame, std::string* error,
               OutputName name) {
    return write_png(path, machine::Frame::kWidth, machine::Frame::kHeight, frame.pixels().data(),
                     error, name);
}

namespace {

// The one PNG writer: 8-bit pixels, `channels` 1 (grey) or 3 (RGB), rows top to bottom.
bool write_pixels(const std::string& path, OutputName name, int width, int height, int channels,
                  std::vector<png_byte>& pixels, std::string* error) {
    std::string reason;
    std::unique_ptr<OutputFile> file = OutputFile::open(path, name, &reason);
    if (!file) {
        set_error(error, reason);
        return false;
    }
    // The rows lie one after another: 640 pixels take 1920 bytes in RGB and 640 in grey. `pixels`
    // must hold `height` times this.
    const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    std::vector<png_bytep> row_pointers(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < row_pointers.size(); ++y) {
        // These point into `pixels` and copy nothing, so the vector must not be resized until
        // png_write_png has returned.
        row_pointers[y] = &pixels[y * row_bytes];
    }
    PngErrorState state;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (png == nullptr || info == nullptr) {
        // Serves both failures: libpng accepts a pointer to a null struct, and frees `png` when
        // only `info` could not be made.
        png_destroy_write_struct(&png, nullptr);
        set_error(error, "cannot write '" + path + "': out of memory");
        return false;
    }
    // Returns 0 when first called; an error in a libpng call below returns here a second time with
    // 1. Leaving by this branch skips the commit.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        set_error(error, "cannot write '" + path + "': " + state.message);
        return false;
    }
    png_init_io(png, file->stream());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, row_pointers.data());
    // Writes the header, the rows given to png_set_rows and the end chunk in one call.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // The libpng structs are gone by now, but the output can still fail here, with a reason of its
    // own.
    if (!file->commit(&reason)) {
        set_error(error, reason);
        return false;
    }
    return true;
}

}  // namespace

// Splits each pixel into red, green and blue bytes: 0xFF8001 becomes FF, 80, 01. The casts keep
// the low 8 bits, so whatever stands in the top byte of the 32 is dropped.
bool write_png(const std::string& path, int width, int height, const std::uint32_t* pixels,
               std::string* error, OutputName name) {
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<png_byte> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        rgb[i * 3] = static_cast<png_byte>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<png_byte>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<png_byte>(pixels[i]);
    }
    return write_pixels(path, name, width, height, 3, rgb, error);
}

// The renderer decides the picture's size from the bytes. Its grey buffer already has one byte a
// pixel, so it goes to write_pixels without a conversion.
bool write_printout_png(const std::vector<std::uint8_t>& bytes, const std::string& path,
                        std::string* error, OutputName name) {
    machine::PrintoutImage image = machine::render_printout(bytes);
    return write_pixels(path, name, image.width, image.height, 1, image.grey, error);
}

bool write_printout_file_png(const std::string& raw_path, const std::string& png_path,
                             std::string* error) {
    std::ifstream in(raw_path, std::ios::binary);
    if (!in) {
        set_error(error, "cannot read " + raw_path);
        return false;
    }
    // Reads to the end of the file. Each char becomes an unsigned byte with the same bits, so
    // codes above 127 survive; an empty file gives an empty stream, which is still rendered.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    return write_printout_png(bytes, png_path, error);
}

// Checks the signature and the size before decoding, has libpng convert the rows to 8-bit RGB,
// then packs them into the frame. Each return after the structs are made must destroy them by
// hand.
std::optional<machine::Frame> read_png(const std::string& path, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        set_error(error, "cannot open '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    png_byte signature[8] = {};
    // A file shorter than 8 bytes is refused here too, with the same message.
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        set_error(error, "'" + path + "' is not a PNG file");
        return std::nullopt;
    }

    PngErrorState state;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        set_error(error, "cannot read '" + path + "': out of memory");
        return std::nullopt;
    }
    // Everything with a destructor is made before setjmp, so that a longjmp skips none.
    constexpr std::size_t kRowBytes = static_cast<std::size_t>(machine::Frame::kWidth) * 3;
    auto frame = std::make_unique<machine::Frame>();
    // Sized for exactly one frame, 1920 x 400 = 768000 bytes, which is why the size and the row
    // length are both checked before png_read_image.
    std::vector<png_byte> image(kRowBytes * machine::Frame::kHeight);
    std::vector<png_bytep> rows(machine::Frame::kHeight);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = &image[y * kRowBytes];
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        set_error(error, "cannot read '" + path + "': " + state.message);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    // The signature has been read from the stream already; without this call libpng would look for
    // it in the bytes that follow.
    png_set_sig_bytes(png, sizeof signature);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // A larger picture would run past `image` and `rows`, so the size must match before any row is
    // read.
    if (width != machine::Frame::kWidth || height != machine::Frame::kHeight) {
        png_destroy_read_struct(&png, &info, nullptr);
        set_error(error, "'" + path + "' is " + std::to_string(width) + " x " +
                             std::to_string(height) + ", not 640 x 400");
        return std::nullopt;
    }
    // Every colour type and depth to 8-bit RGB.
    png_set_expand(png);
    png_set_strip_16(png);
    // png_set_expand may itself have made an alpha channel out of a transparency chunk; this drops
    // that one as well as one stored in the file.
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After png_read_update_info the row length is that of the converted rows. Anything but 1920
    // bytes would not fit the row pointers.
    if (png_get_rowbytes(png, info) != kRowBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        set_error(error, "cannot read '" + path + "': unexpected row layout");
        return std::nullopt;
    }
    png_read_image(png, rows.data());
    for (int y = 0; y < machine::Frame::kHeight; ++y) {
        for (int x = 0; x < machine::Frame::kWidth; ++x) {
            const png_byte* p = rows[static_cast<std::size_t>(y)] + x * 3;
            // The reverse of write_png: FF, 80, 01 becomes 0xFF8001, with the top byte 0.
            frame->at(x, y) = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    }
    // Reads on to the end chunk, so a file cut off after its pixels is still refused, through the
    // setjmp branch.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return *frame;
}

}  // namespace host
