#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/decoders/Decoders.h"

#include <QIODevice>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

struct Reading {
    QIODevice* device;
    QString error;
};

void readBytes(png_structp png, png_bytep into, size_t count) {
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    if (reading->device->read(reinterpret_cast<char*>(into), qint64(count)) != qint64(count))
        png_error(png, "its file ends before its last chunk");
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
    auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
    if (reading->error.isEmpty())
        reading->error = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

} // namespace

namespace LibPng {

bool read(QIODevice& file, DecodedPicture& out, QString& why) {
    Reading reading{&file, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, fail, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = QStringLiteral("libpng cannot start");
        return false;
    }
    // Declared before the jump's mark, so that a jump back finds them as they were.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = reading.error;
        return false;
    }
    png_set_read_fn(png, &reading, readBytes);
    // No chunk larger than the largest picture decoded.
    png_set_chunk_malloc_max(png, png_alloc_size_t(DecodeLimit::kCeilingBytes));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const QSize size{int(width), int(height)};
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) ||
                       png_get_valid(png, info, PNG_INFO_tRNS);
    // Every kind to 8-bit RGBA: palettes and low grey depths widened, the
    // transparent colour made alpha, 16 bits rounded to 8.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Blue first: ARGB32's layout on this byte order, which takes no copy.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 is blue, green, red, alpha in memory");
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "its pixels do not come as 8-bit BGRA");
    if (interlaced) {
        // Its passes fill the whole picture in turn.
        QImage* pixels = out.pixels(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!pixels)
            png_error(png, "its picture does not fit in memory");
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels->scanLine(int(y));
        png_read_image(png, rows.data());
    } else {
        if (!out.beginRows(size, alpha))
            png_error(png, "its picture does not fit in memory");
        for (png_uint_32 y = 0; y < height; ++y) {
            QRgb* row = out.nextRow();
            if (!row)
                png_error(png, "its decode was stopped");
            png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        }
    }
    // The rest of the last chunk of pixels, and its check sum, as the picture's
    // other readers read them: damage there fails the picture.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace LibPng
