#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/PngPasses.h"
#include "platform/imaging/decoders/Decoders.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <new>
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

// The picture an interlaced PNG's first passes make that covers `size`,
// given to `out` a row at a time, the passes before the last held in `held`
// while it comes; libpng's rows go through `passRow`. Whether every pass was
// read. Holds nothing that a jump out of libpng would leave behind.
bool readPasses(png_structp png, QSize stored, QSize size, bool alpha, std::vector<QRgb>& passRow,
                std::vector<QRgb>& held, DecodedPicture& out) {
    const auto width = png_uint_32(stored.width());
    const auto height = png_uint_32(stored.height());
    const int passes = PngPasses::needed(stored, size);
    const int last = passes - 1;
    const QSize grid = PngPasses::after(stored, passes);
    const QSize before = PngPasses::after(stored, last);
    bool allocated = true;
    try {
        // libpng writes a pass's row across the stored width, its own pixels
        // first.
        passRow.resize(width);
        held.resize(size_t(before.width()) * size_t(before.height()));
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated)
        png_error(png, "its passes do not fit in memory");
    auto* const passBytes = reinterpret_cast<png_bytep>(passRow.data());
    // The passes before the last, each pixel where it stands in theirs.
    for (int pass = 0; pass < last; ++pass) {
        const png_uint_32 across = PNG_PASS_COLS(width, pass);
        const png_uint_32 down = PNG_PASS_ROWS(height, pass);
        // libpng passes over an empty pass too.
        if (across == 0 || down == 0)
            continue;
        for (png_uint_32 row = 0; row < down; ++row) {
            if (out.stopped())
                png_error(png, "its decode was stopped");
            png_read_row(png, passBytes, nullptr);
            QRgb* line = held.data() + size_t(PNG_ROW_FROM_PASS_ROW(row, pass) /
                                              png_uint_32(PngPasses::kDown[last])) *
                                           size_t(before.width());
            for (png_uint_32 column = 0; column < across; ++column)
                line[PNG_COL_FROM_PASS_COL(column, pass) / png_uint_32(PngPasses::kAcross[last])] =
                    passRow[column];
        }
    }
    if (!out.beginRows(grid, alpha))
        png_error(png, "its picture does not fit in memory");
    // The last pass halves the step down, its rows coming between the held
    // ones, or across, its pixels between theirs.
    const bool addsRows = PngPasses::kDown[passes] < PngPasses::kDown[last];
    for (int y = 0; y < grid.height(); ++y) {
        QRgb* row = out.nextRow();
        if (!row)
            png_error(png, "its decode was stopped");
        if (last == 0 || (addsRows && y % 2 == 1)) {
            png_read_row(png, passBytes, nullptr);
            std::copy_n(passRow.data(), grid.width(), row);
            continue;
        }
        const QRgb* heldLine = held.data() + size_t(addsRows ? y / 2 : y) * size_t(before.width());
        if (addsRows) {
            std::copy_n(heldLine, grid.width(), row);
            continue;
        }
        png_read_row(png, passBytes, nullptr);
        for (int x = 0; x < grid.width(); ++x)
            row[x] = x % 2 == 0 ? heldLine[x / 2] : passRow[size_t(x / 2)];
    }
    return passes == 7;
}

} // namespace

namespace LibPng {

bool read(QIODevice& file, QSize size, DecodedPicture& out, QString& why) {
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
    std::vector<QRgb> passRow;
    std::vector<QRgb> held;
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
    const QSize stored{int(width), int(height)};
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
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    const bool smaller = !size.isEmpty() && size.width() <= stored.width() &&
                         size.height() <= stored.height() && size != stored;
    // The whole picture of an interlaced PNG is put together by libpng, its
    // passes filling it in turn; a smaller one is made here of the passes
    // it needs, which libpng hands over as they are stored.
    const bool whole = interlaced && !smaller;
    if (whole)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "its pixels do not come as 8-bit BGRA");
    if (whole) {
        QImage* pixels = out.pixels(stored, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!pixels)
            png_error(png, "its picture does not fit in memory");
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels->scanLine(int(y));
        png_read_image(png, rows.data());
    } else if (interlaced) {
        // Nothing of the passes after those needed is read.
        if (!readPasses(png, stored, size, alpha, passRow, held, out)) {
            png_destroy_read_struct(&png, &info, nullptr);
            return true;
        }
    } else {
        if (!out.beginRows(stored, alpha))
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
