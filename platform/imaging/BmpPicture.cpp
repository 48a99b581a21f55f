/*
 * Decodes BMP files into QImage. layoutOf parses the 14-byte file header and the info header. It
 * checks each offset and size against the byte count and records where the palette, the channel
 * masks and the pixels lie, or a reason for refusing. header returns that parse alone. read
 * decodes either run-coded rows or stored rows into PictureRows, turning palette indices or masked
 * fields into colours. read relies on layoutOf's checks for the palette and the stored rows, and
 * checks run data as it consumes it.
 */
#include "platform/imaging/BmpPicture.h"
#include "platform/imaging/PictureRows.h"

#include <QtNumeric>
#include <bit>
#include <limits>
#include <vector>

namespace {

constexpr qint64 kFileHeaderBytes = 14;

enum Compression : quint32 {
    kStored = 0,
    kRuns8 = 1,
    kRuns4 = 2,
    kMasks = 3,
    kJpeg = 4,
    kPng = 5,
    kMasksWithAlpha = 6,
};

// No bounds check here; callers keep at inside bytes.
quint32 u8(QByteArrayView bytes, qint64 at) {
    return quint8(bytes[at]);
}

quint32 le16(QByteArrayView bytes, qint64 at) {
    return u8(bytes, at) | u8(bytes, at + 1) << 8;
}

// Little-endian, built from two 16-bit halves.
quint32 le32(QByteArrayView bytes, qint64 at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// One channel of a pixel of 16 or 32 bits, by its mask, scaled to 8 bits.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 largest = 0;

    explicit Channel(quint32 m = 0) : mask(m) {
        if (mask == 0)
            return;
        // shift brings the mask's lowest set bit to bit 0, and largest is the field's top value
        // there. Example: mask 0x7C00 gives shift 10 and largest 31.
        shift = std::countr_zero(mask);
        largest = mask >> shift;
    }
    int of(quint32 pixel) const {
        if (mask == 0)
            return 0;
        // Scales the field to 0..255 in 64-bit arithmetic. With mask 0x7C00, pixel 0x7C00 gives
        // 31*255/31 = 255 and pixel 0x4000 gives 16*255/31 = 131. An empty mask gives 0.
        return int(quint64((pixel & mask) >> shift) * 255 / largest);
    }
};

// Everything the headers say.
struct Layout {
    PictureHeader header;
    // Rows are stored bottom first unless the header's height is negative.
    bool topFirst = false;
    quint32 compression = kStored;
    // Of palettes: where, how many entries, of how many bytes each.
    qint64 paletteAt = 0;
    qint64 paletteSize = 0;
    qint64 paletteEntryBytes = 4;
    // Of stored pixels: the bytes of a row, padded to 32 bits.
    qint64 rowBytes = 0;
    Channel red, green, blue, alpha;
};

Layout layoutOf(QByteArrayView bytes) {
    Layout layout;
    PictureHeader& header = layout.header;
    // Stores the reason in the header and returns the layout as far as it was filled. Callers test
    // refusal before using any other field.
    const auto refused = [&layout](QString why) {
        layout.header.refusal = std::move(why);
        return layout;
    };
    // The file header and the info header's 4-byte size field must be present before any field can
    // be read.
    if (bytes.size() < kFileHeaderBytes + 4)
        return refused(QStringLiteral("it ends inside its header"));
    // The pixel data's offset from the start of the file.
    const qint64 pixels = le32(bytes, 10);
    const qint64 infoBytes = le32(bytes, 14);
    const qint64 left = bytes.size() - kFileHeaderBytes;
    // Once the info header lies within the bytes, every read below at info + n, for n under
    // infoBytes, is in range.
    if (infoBytes > left)
        return refused(QStringLiteral("its header claims %1 bytes where %2 are left")
                           .arg(infoBytes)
                           .arg(left));
    qint64 width;
    qint64 height;
    quint32 compression = kStored;
    qint64 colours = 0;
    const qint64 info = kFileHeaderBytes;
    // The 12-byte header has 16-bit width and height, no coding or colour count, and 3-byte
    // palette entries.
    if (infoBytes == 12) {
        width = le16(bytes, info + 4);
        // Height is read as signed, so a value above 32767 becomes negative and means top row
        // first.
        height = qint16(le16(bytes, info + 6));
        header.bitsPerPixel = int(le16(bytes, info + 10));
        layout.paletteEntryBytes = 3;
    } else if (infoBytes == 16 || infoBytes == 40 || infoBytes == 52 || infoBytes == 56 ||
               infoBytes == 64 || infoBytes == 108 || infoBytes == 124) {
        width = qint32(le32(bytes, info + 4));
        height = qint32(le32(bytes, info + 8));
        header.bitsPerPixel = int(le16(bytes, info + 14));
        // A 16-byte header ends before the coding and colour count, so they keep their defaults.
        if (infoBytes >= 20)
            compression = le32(bytes, info + 16);
        if (infoBytes >= 36)
            colours = le32(bytes, info + 32);
    } else {
        return refused(
            QStringLiteral("its header of %1 bytes is of no kind BMP defines").arg(infoBytes));
    }
    // These two header sizes give codings 3 and 4 other meanings, which are refused separately
    // below.
    const bool os2 = infoBytes == 16 || infoBytes == 64;
    const int bits = header.bitsPerPixel;
    if (width <= 0)
        return refused(QStringLiteral("it claims a width of %1").arg(width));
    // qint32's minimum is refused because its absolute value does not fit in an int.
    if (height == 0 || height == std::numeric_limits<qint32>::min())
        return refused(QStringLiteral("it claims a height of %1").arg(height));
    layout.topFirst = height < 0;
    header.size = QSize(int(width), int(std::abs(height)));
    layout.compression = compression;

    const auto bitsRead = [&](std::initializer_list<int> read) {
        for (const int b : read)
            if (b == bits)
                return true;
        return false;
    };
    switch (compression) {
    case kStored:
        if (!bitsRead({1, 2, 4, 8, 16, 24, 32}))
            return refused(
                QStringLiteral("its pixels are of %1 bits, which are not read").arg(bits));
        break;
    case kRuns8:
    case kRuns4:
        // Coding 1 needs 8-bit pixels and coding 2 needs 4-bit ones, and run-coded rows must be
        // stored bottom first.
        if (bits != (compression == kRuns8 ? 8 : 4))
            return refused(QStringLiteral("its runs of %1 bits stand for pixels of %2 bits")
                               .arg(compression == kRuns8 ? 8 : 4)
                               .arg(bits));
        if (layout.topFirst)
            return refused(QStringLiteral("its runs begin with the top row, which BMP forbids"));
        header.runs = true;
        break;
    case kMasks:
    case kMasksWithAlpha:
        if (os2)
            return refused(
                QStringLiteral("it is coded in OS/2's Huffman coding, which is not read"));
        if (bits != 16 && bits != 32)
            return refused(QStringLiteral("its masks are given for pixels of %1 bits").arg(bits));
        break;
    case kJpeg:
        if (os2)
            return refused(QStringLiteral("it is coded in OS/2's 24-bit runs, which are not read"));
        [[fallthrough]];
    // Embedded JPEG or PNG data is refused in every case.
    case kPng:
        return refused(
            QStringLiteral("it holds a %1 picture, which is not read inside a BMP")
                .arg(compression == kJpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG")));
    default:
        return refused(QStringLiteral("its coding %1 is not one BMP defines").arg(compression));
    }

    if (compression == kMasks || compression == kMasksWithAlpha) {
        // In the header from its third version on, else right after it.
        const qint64 at = info + (infoBytes >= 52 ? 40 : infoBytes);
        // Headers of 56 bytes or more, and coding 6, carry a fourth mask, for alpha.
        const bool withAlpha = infoBytes >= 56 || compression == kMasksWithAlpha;
        const qint64 count = withAlpha ? 4 : 3;
        if (at + 4 * count > bytes.size())
            return refused(QStringLiteral("it ends inside its masks"));
        layout.red = Channel(le32(bytes, at));
        layout.green = Channel(le32(bytes, at + 4));
        layout.blue = Channel(le32(bytes, at + 8));
        if (withAlpha)
            layout.alpha = Channel(le32(bytes, at + 12));
        // For 16 bits, beyond is 0xFFFF0000, and any mask touching it is refused. The 32-bit case
        // is taken apart because a shift by 32 is undefined.
        const quint32 beyond = bits == 32 ? 0 : ~((quint32(1) << bits) - 1);
        for (const Channel* channel : {&layout.red, &layout.green, &layout.blue, &layout.alpha})
            if (channel->mask & beyond)
                return refused(
                    QStringLiteral("a mask reaches past its pixels of %1 bits").arg(bits));
    } else if (bits == 16) {
        // Without masks, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8, and their top bits give
        // no alpha.
        layout.red = Channel(0x7C00);
        layout.green = Channel(0x03E0);
        layout.blue = Channel(0x001F);
    } else if (bits == 32) {
        layout.red = Channel(0xFF0000);
        layout.green = Channel(0xFF00);
        layout.blue = Channel(0xFF);
    }
    // Only a nonzero alpha mask gives the picture alpha.
    header.alpha = layout.alpha.mask != 0;

    if (bits <= 8) {
        layout.paletteAt = info + infoBytes;
        // A colour count of 0, or of 2^bits or more, gives the full 2^bits entries. Example: at 8
        // bits, a count of 16 gives 16 entries and a count of 300 gives 256.
        layout.paletteSize = colours > 0 && colours < (qint64(1) << bits) ? colours : 1 << bits;
        if (layout.paletteAt + layout.paletteSize * layout.paletteEntryBytes > bytes.size())
            return refused(QStringLiteral("it ends inside its palette"));
    }
    if (pixels > bytes.size())
        return refused(QStringLiteral("its pixels begin beyond its end"));
    header.pixelsAt = pixels;
    // Run data must hold at least one two-byte code.
    if (header.runs && pixels + 2 > bytes.size())
        return refused(QStringLiteral("its runs end before its last row"));
    if (!header.runs) {
        // Up to 2^31 rows of up to 2^34 bytes: the sums are checked.
        layout.rowBytes = (width * bits + 31) / 32 * 4;
        const qint64 lastRowBytes = (width * bits + 7) / 8;
        qint64 before = 0;
        qint64 end = 0;
        // The last row is not required to carry its padding, and an overflow in the product or in
        // either sum counts as too short.
        if (qMulOverflow(layout.rowBytes, qint64(header.size.height() - 1), &before) ||
            qAddOverflow(before, lastRowBytes, &end) || qAddOverflow(end, pixels, &end) ||
            end > bytes.size())
            return refused(QStringLiteral("its pixels end before its %1 x %2 pixels")
                               .arg(header.size.width())
                               .arg(header.size.height()));
    }
    return layout;
}

} // namespace

namespace BmpPicture {

PictureHeader header(QByteArrayView bytes) {
    // Parses the headers only; no pixels are decoded.
    return layoutOf(bytes).header;
}

QImage read(QByteArrayView bytes, QString* why, QSize wanted, QString* mended,
            std::function<bool()> stopped) {
    // Writes the reason into why when it is given, and returns a null QImage.
    const auto failed = [why](QString reason) {
        if (why)
            *why = std::move(reason);
        return QImage();
    };
    const Layout layout = layoutOf(bytes);
    const PictureHeader& head = layout.header;
    if (!head.refusal.isEmpty())
        return failed(head.refusal);
    // Entries are stored blue, green, red; the fourth byte of 4-byte entries is ignored.
    std::vector<QRgb> palette(size_t(layout.paletteSize));
    for (size_t i = 0; i < palette.size(); ++i) {
        const qint64 at = layout.paletteAt + qint64(i) * layout.paletteEntryBytes;
        palette[i] = qRgb(int(u8(bytes, at + 2)), int(u8(bytes, at + 1)), int(u8(bytes, at)));
    }
    const int width = head.size.width();
    const int bits = head.bitsPerPixel;
    // Pixels that runs leave out take the palette's first colour.
    PictureRows rows({head.size, head.alpha, layout.topFirst, false,
                      palette.empty() ? QRgb(0) : palette.front()},
                     wanted, std::move(stopped));
    // When PictureRows cannot be set up, its reason is passed on.
    if (rows.isNull())
        return failed(rows.nullWhy());
    const QString outsidePalette = QStringLiteral("a colour index lies outside its palette");

    if (head.runs) {
        const QString runsEnd = QStringLiteral("its runs end before its last row");
        const qint64 end = bytes.size();
        // A run past its row's end, the last row's too, is cut there, as other
        // readers cut it (real encoders write them).
        const auto clipped = [&](quint32 count) -> qint64 {
            // Example: a run of 10 with 4 pixels left in the row keeps 4, and the repair is noted
            // in mended only if nothing is there yet.
            if (count <= rows.left())
                return count;
            if (mended && mended->isEmpty())
                *mended = QStringLiteral("a run passes the end of its row, and is cut there");
            return rows.left();
        };
        qint64 at = head.pixelsAt;
        while (!rows.atEnd()) {
            if (at + 2 > end)
                return failed(runsEnd);
            const quint32 count = u8(bytes, at);
            const quint32 value = u8(bytes, at + 1);
            at += 2;
            if (count > 0) {
                const qint64 kept = clipped(count);
                // One index, or at 4 bits two in turn.
                const quint32 first = bits == 8 ? value : value >> 4;
                const quint32 second = bits == 8 ? value : value & 15;
                // A run clipped to nothing uses up its two bytes and draws nothing, and its
                // indices are not checked.
                if (kept == 0)
                    continue;
                // The second index is checked only when it is drawn, that is when more than one
                // pixel is kept.
                if (first >= palette.size() || (kept > 1 && second >= palette.size()))
                    return failed(outsidePalette);
                if (first == second)
                    rows.fill(palette[first], kept);
                else
                    for (qint64 i = 0; i < kept; ++i)
                        rows.put(palette[i % 2 ? second : first]);
            } else if (value == 0) {
                // Code 0,0 ends the current row, and 0,1 ends the picture early.
                rows.endRow();
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                // Code 0,2 is followed by two bytes: how far to move right and how far down.
                if (at + 2 > end)
                    return failed(runsEnd);
                const qint64 right = u8(bytes, at);
                const qint64 down = u8(bytes, at + 1);
                at += 2;
                const qint64 column = rows.column() + right;
                // A move may stop exactly at the right edge but not past it, and it may not go
                // below the last row.
                if (column > width || rows.row() + down >= head.size.height())
                    return failed(QStringLiteral("a move in its runs passes the picture's edge"));
                for (qint64 row = 0; row < down; ++row)
                    rows.endRow();
                // After rows are ended, the skip is the whole target column; on the same row it is
                // just right.
                rows.skip(down > 0 ? column : right);
            } else {
                // Pixels as they are, padded to a whole number of 16-bit words.
                const qint64 taken = bits == 8 ? value : (value + 1) / 2;
                // All of the literal's bytes are bounds-checked, even when clipping keeps fewer
                // pixels.
                if (at + taken > end)
                    return failed(runsEnd);
                const qint64 kept = clipped(value);
                for (qint64 i = 0; i < kept; ++i) {
                    // At 4 bits, pixel i is in byte i/2, high nibble first.
                    const quint32 byte = u8(bytes, at + (bits == 8 ? i : i / 2));
                    const quint32 index = bits == 8 ? byte : (i % 2 ? byte & 15 : byte >> 4);
                    if (index >= palette.size())
                        return failed(outsidePalette);
                    rows.put(palette[index]);
                }
                // Skips the literal's bytes, plus one pad byte when their count is odd.
                at += taken + (taken & 1);
            }
        }
        // Reached when the rows are full or on the end-of-picture code.
        return std::move(rows).finish();
    }

    // The header has checked that every row lies within the bytes.
    for (qint64 row = 0; !rows.atEnd(); ++row) {
        const auto* from =
            reinterpret_cast<const uchar*>(bytes.data()) + head.pixelsAt + layout.rowBytes * row;
        if (bits <= 8) {
            const int perByte = 8 / bits;
            const quint32 mask = (1u << bits) - 1;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bits. Example: at 4 bits, x = 3 is the
                // low nibble of byte 1; at 1 bit, x = 9 is bit 6 of byte 1.
                const quint32 index =
                    (from[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & mask;
                // A palette shorter than 2^bits lets indices fall outside it, and such an index
                // fails the read.
                if (index >= palette.size())
                    return failed(outsidePalette);
                rows.put(palette[index]);
            }
        } else if (bits == 24) {
            // 24-bit pixels are stored blue, green, red.
            for (int x = 0; x < width; ++x)
                rows.put(qRgb(from[3 * x + 2], from[3 * x + 1], from[3 * x]));
        } else {
            const int step = bits / 8;
            for (int x = 0; x < width; ++x) {
                const uchar* p = from + step * x;
                // 16- and 32-bit pixels are little-endian and split by the channel masks. Alpha is
                // 255 unless the header gave an alpha mask.
                const quint32 pixel = step == 2 ? quint32(p[0]) | quint32(p[1]) << 8
                                                : quint32(p[0]) | quint32(p[1]) << 8 |
                                                      quint32(p[2]) << 16 | quint32(p[3]) << 24;
                rows.put(qRgba(layout.red.of(pixel), layout.green.of(pixel), layout.blue.of(pixel),
                               head.alpha ? layout.alpha.of(pixel) : 255));
            }
        }
        // Row padding is never read, since the next row starts at its own rowBytes offset.
        rows.endRow();
    }
    return std::move(rows).finish();
}

} // namespace BmpPicture
