// PNG through libpng's progressive reader: it stops inflating once the
// rows are whole, where the sequential reader inflates whatever data
// follows them (a few KB can stand for gigabytes of zeros).
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/services/ImageFormats.hpp"

namespace platform {
namespace {

// The read's state, reached from libpng's callbacks. Only plain data is
// touched between libpng's setjmp and its longjmp.
struct PngRead {
    ui::Bitmap pixels;
    long code = kImageCorrupt;
    char message[160] = {};
    bool finished = false;
};

PngRead& readOf(png_structp png) { return *static_cast<PngRead*>(png_get_progressive_ptr(png)); }

[[noreturn]] void stop(png_structp png, PngRead& read, long code, const char* message) {
    if (read.message[0] == '\0') {
        read.code = code;
        std::snprintf(read.message, sizeof read.message, "%s", message);
    }
    png_longjmp(png, 1);
}

void onError(png_structp png, png_const_charp message) {
    stop(png, *static_cast<PngRead*>(png_get_error_ptr(png)), kImageCorrupt, message);
}

void onWarning(png_structp png, png_const_charp message) {
    // Output after the last row: the data holds more than the picture's
    // size needs, the mark of a decompression bomb.
    if (std::strstr(message, "Extra compressed data"))
        stop(png, *static_cast<PngRead*>(png_get_error_ptr(png)), kImageTooManyBytes,
             "more image data than the picture's size needs");
}

void onInfo(png_structp png, png_infop info) {
    auto& read = readOf(png);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // Nothing with a destructor may be alive when stop() jumps out.
    bool refused = false;
    if (auto error = checkImageSize(width, height)) {
        read.code = error->code;
        std::snprintf(read.message, sizeof read.message, "%s", error->description.c_str());
        refused = true;
    }
    if (refused) png_longjmp(png, 1);
    png_set_expand(png);     // palette, low-bit grey and tRNS to 8-bit channels with alpha
    png_set_scale_16(png);   // 16-bit samples are sRGB unless a chunk says otherwise
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Pictures that state their gamma come out in sRGB; alpha not premultiplied.
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) stop(png, read, kImageCorrupt, "unexpected row layout");
    bool allocated = true;
    try {
        read.pixels.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) stop(png, read, kImageTooLarge, "no memory for the picture");
    read.pixels.width = int(width);
    read.pixels.height = int(height);
}

void onRow(png_structp png, png_bytep row, png_uint_32 number, int) {
    auto& read = readOf(png);
    if (!row || number >= png_uint_32(read.pixels.height)) return;
    png_progressive_combine_row(png, read.pixels.rgba.data() + std::size_t(number) * std::size_t(read.pixels.width) * 4,
                                row);
}

void onEnd(png_structp png, png_infop) { readOf(png).finished = true; }

}  // namespace

RawImage decodePng(std::string_view bytes) {
    PngRead read;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, &onError, &onWarning);
    if (!png) return imageError(kImageCorrupt, "PNG: no decoder");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return imageError(read.code, std::string("PNG: ") + (read.message[0] ? read.message : "unreadable"));
    }
    // Texts are never shown, so none is inflated.
    static const png_byte texts[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, texts, 3);
    png_set_progressive_read_fn(png, &read, &onInfo, &onRow, &onEnd);
    png_process_data(png, info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes.data())), bytes.size());
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read.finished) return imageError(kImageCorrupt, "PNG: truncated");
    return std::move(read.pixels);
}

}  // namespace platform
