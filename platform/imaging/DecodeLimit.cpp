#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/TiffDirectory.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// No picture is wider or higher than this; larger sides come from damage
// only, and keep the sums below far from overflowing.
constexpr qint64 kMaxSide = qint64(1) << 24;

// The most pixels one byte of coded data can stand for, by coding: what the
// format's coding packs at best into a byte of the file.
// Deflate expands at most 1032 to 1, and a pixel takes at least one bit.
constexpr qint64 kDeflatePixelsPerByte = 1032 * 8;
// LZW codes are at least 12 bits once strings grow long, and a string holds
// at most 4096 pixels.
constexpr qint64 kLzwPixelsPerByte = 4096 * 8 / 12 + 1;
// Huffman-coded JPEG spends at least one bit on each 8 x 8 block.
constexpr qint64 kHuffmanJpegPixelsPerByte = 64 * 8;
// Stored pixels of one bit.
constexpr qint64 kBitmapPixelsPerByte = 8;
// Targa's runs: 128 pixels of one byte in two bytes.
constexpr qint64 kTargaPixelsPerByte = 64;
// No bound but the ceiling.
constexpr qint64 kUnbounded = 0;

QString number(qint64 value) {
    return QString::number(value);
}

// What the header claims, or why the bytes are refused.
struct Claim {
    QString refusal;
    qint64 width = -1; // -1: the format's reader must tell
    qint64 height = -1;
    // The most pixels the file's bytes can hold; kUnbounded for no bound.
    qint64 maxPixels = kUnbounded;

    static Claim refused(QString why) {
        Claim claim;
        claim.refusal = std::move(why);
        return claim;
    }
    void setSize(qint64 w, qint64 h) {
        width = w;
        height = h;
    }
};

qint64 justified(qint64 bytes, qint64 pixelsPerByte) {
    if (pixelsPerByte == kUnbounded)
        return kUnbounded;
    return std::max<qint64>(bytes, 1) * pixelsPerByte;
}

// Bounds-checked reads at offsets of the file's bytes.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : _bytes(bytes) {}
    qint64 size() const { return _bytes.size(); }
    bool has(qint64 at, qint64 count) const {
        return at >= 0 && count >= 0 && at + count <= size();
    }
    quint32 u8(qint64 at) const { return quint8(_bytes.at(at)); }
    quint32 be16(qint64 at) const { return u8(at) << 8 | u8(at + 1); }
    quint32 le16(qint64 at) const { return u8(at) | u8(at + 1) << 8; }
    quint32 be32(qint64 at) const { return be16(at) << 16 | be16(at + 2); }
    quint32 le32(qint64 at) const { return le16(at) | le16(at + 2) << 16; }
    quint32 le24(qint64 at) const { return le16(at) | u8(at + 2) << 16; }
    bool startsWith(const char* magic, qint64 at = 0) const {
        const qint64 length = qint64(std::strlen(magic));
        return has(at, length) && _bytes.mid(at, length) == QByteArray(magic);
    }
    QByteArray text(qint64 at, qint64 count) const { return _bytes.mid(at, count); }
    const QByteArray& bytes() const { return _bytes; }

private:
    const QByteArray& _bytes;
};

QString overrun(const QByteArray& what, qint64 claimed, qint64 left) {
    return QStringLiteral("its %1 claims %2 bytes where %3 are left")
        .arg(QString::fromLatin1(what), number(claimed), number(left));
}

// ---- PNG and MNG ---------------------------------------------------------

int pngBitsPerPixel(quint32 depth, quint32 colorType) {
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    return int(std::max<quint32>(depth, 1)) * channels;
}

Claim pngClaim(const Reader& in, bool multiple) {
    Claim claim;
    qint64 at = 8;
    qint64 imageData = 0;
    int bitsPerPixel = 1;
    bool header = false;
    while (in.has(at, 8)) {
        const qint64 length = in.be32(at);
        const QByteArray type = in.text(at + 4, 4);
        if (type == "IEND" || type == "MEND")
            break;
        const qint64 left = in.size() - at - 12;
        if (length > left)
            return Claim::refused(
                overrun("chunk \"" + type + '"', length, std::max<qint64>(left, 0)));
        const qint64 data = at + 8;
        if (!header) {
            if (type != (multiple ? "MHDR" : "IHDR") || length < 13)
                return Claim::refused(QStringLiteral("it does not begin with its header"));
            header = true;
            claim.setSize(in.be32(data), in.be32(data + 4));
            if (!multiple)
                bitsPerPixel = pngBitsPerPixel(in.u8(data + 8), in.u8(data + 9));
        }
        if (type == "IDAT")
            imageData += length;
        at += 12 + length;
    }
    if (!header)
        return Claim::refused(QStringLiteral("it has no header"));
    if (multiple) {
        // Frames hold images of their own, each coded with deflate.
        claim.maxPixels = justified(in.size(), kDeflatePixelsPerByte);
    } else {
        claim.maxPixels = justified(imageData, kDeflatePixelsPerByte / bitsPerPixel);
    }
    return claim;
}

// ---- GIF -----------------------------------------------------------------

// Skips data sub-blocks from `at`; their bytes are added to `data`. A file
// cut short ends the walk: its blocks are at most 255 bytes, and what was
// read of it still shows.
qint64 skipSubBlocks(const Reader& in, qint64 at, qint64& data) {
    while (in.has(at, 1)) {
        const qint64 length = in.u8(at);
        at += 1 + length;
        if (length == 0)
            return at;
        data += std::min(length, in.size() - (at - length));
    }
    return in.size();
}

Claim gifClaim(const Reader& in) {
    if (!in.has(0, 13))
        return Claim::refused(QStringLiteral("it ends inside its header"));
    qint64 width = in.le16(6);
    qint64 height = in.le16(8);
    qint64 at = 13;
    if (in.u8(10) & 0x80)
        at += 3 << ((in.u8(10) & 7) + 1);
    qint64 data = 0;
    while (in.has(at, 1)) {
        const quint32 block = in.u8(at);
        if (block == 0x21) {
            at = skipSubBlocks(in, at + 2, data);
        } else if (block == 0x2C) {
            if (!in.has(at, 10))
                break;
            // The frame's own size, which a reader may take for the whole.
            width = std::max<qint64>(width, in.le16(at + 1) + in.le16(at + 5));
            height = std::max<qint64>(height, in.le16(at + 3) + in.le16(at + 7));
            const quint32 flags = in.u8(at + 9);
            at += 10;
            if (flags & 0x80)
                at += 3 << ((flags & 7) + 1);
            at = skipSubBlocks(in, at + 1, data);
        } else {
            break;
        }
    }
    Claim claim;
    claim.setSize(width, height);
    claim.maxPixels = justified(data, kLzwPixelsPerByte);
    return claim;
}

// ---- JPEG ----------------------------------------------------------------

bool isFrameMarker(quint32 marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

Claim jpegClaim(const Reader& in) {
    Claim claim;
    qint64 at = 2;
    bool arithmetic = false;
    bool frame = false;
    while (in.has(at, 2)) {
        // As the decoder does, bytes between segments are passed over up to
        // the next marker, and fill bytes before a marker are skipped.
        while (in.has(at, 1) && in.u8(at) != 0xFF)
            ++at;
        while (in.has(at + 1, 1) && in.u8(at + 1) == 0xFF)
            ++at;
        if (!in.has(at, 2))
            break;
        const quint32 marker = in.u8(at + 1);
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9)
            break;
        if (!in.has(at, 2))
            return Claim::refused(QStringLiteral("it ends inside a segment's length"));
        const qint64 length = in.be16(at);
        const qint64 left = in.size() - at;
        if (length < 2 || length > left)
            return Claim::refused(
                overrun(QByteArray("segment ") + QByteArray::number(marker, 16), length, left));
        if (isFrameMarker(marker) && !frame) {
            if (length < 8)
                return Claim::refused(QStringLiteral("its frame header is too short"));
            frame = true;
            claim.setSize(in.be16(at + 5), in.be16(at + 3));
            arithmetic = marker >= 0xC9;
        }
        if (marker == 0xDA) {
            if (!frame)
                return Claim::refused(QStringLiteral("its scan comes before its frame header"));
            claim.maxPixels = arithmetic
                                  ? kUnbounded
                                  : justified(in.size() - at - length, kHuffmanJpegPixelsPerByte);
            return claim;
        }
        at += length;
    }
    if (!frame)
        return Claim::refused(QStringLiteral("it has no frame header"));
    // A frame without a scan decodes to nothing but its size.
    claim.maxPixels = justified(0, kHuffmanJpegPixelsPerByte);
    return claim;
}

// ---- WebP ----------------------------------------------------------------

Claim webpClaim(const Reader& in) {
    const qint64 riff = in.le32(4);
    if (riff + 8 > in.size())
        return Claim::refused(overrun("RIFF container", riff, in.size() - 8));
    Claim claim;
    qint64 at = 12;
    const qint64 end = riff + 8;
    while (at + 8 <= end) {
        const QByteArray type = in.text(at, 4);
        const qint64 length = in.le32(at + 4);
        const qint64 data = at + 8;
        if (length > end - data)
            return Claim::refused(overrun("chunk \"" + type + '"', length, end - data));
        if (claim.width < 0) {
            if (type == "VP8X" && length >= 10) {
                claim.setSize(in.le24(data + 4) + 1, in.le24(data + 7) + 1);
            } else if (type == "VP8L" && length >= 5 && in.u8(data) == 0x2F) {
                const quint32 bits = in.le32(data + 1);
                claim.setSize((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
            } else if (type == "VP8 " && length >= 10) {
                claim.setSize(in.le16(data + 6) & 0x3FFF, in.le16(data + 8) & 0x3FFF);
            }
        }
        at = data + length + (length & 1);
    }
    if (claim.width < 0)
        return Claim::refused(QStringLiteral("it holds no picture"));
    // Both codings can stand for any picture in a few bytes.
    claim.maxPixels = kUnbounded;
    return claim;
}

// ---- TIFF ----------------------------------------------------------------

Claim tiffClaim(const Reader& in) {
    const TiffDirectory directory(in.bytes());
    if (const std::optional<TiffDirectory::Fault>& fault = directory.fault())
        return Claim::refused(fault->beyondEnd
                                  ? QStringLiteral("its first directory lies beyond its end")
                                  : overrun(fault->what, fault->claimed, fault->left));
    qint64 width = -1;
    qint64 height = -1;
    for (const TiffDirectory::Entry& entry : directory.entries())
        if ((entry.tag == 256 || entry.tag == 257) && entry.count == 1)
            if (const std::optional<quint32> value = directory.value(entry))
                (entry.tag == 256 ? width : height) = *value;
    if (width < 0 || height < 0)
        return Claim::refused(QStringLiteral("its first directory names no size"));
    Claim claim;
    claim.setSize(width, height);
    // Fax and deflate codings of one-bit pixels pack whole lines into a bit.
    claim.maxPixels = kUnbounded;
    return claim;
}

// ---- BMP -----------------------------------------------------------------

Claim bmpClaim(const Reader& in) {
    if (!in.has(0, 18))
        return Claim::refused(QStringLiteral("it ends inside its header"));
    const qint64 pixels = in.le32(10);
    const qint64 header = in.le32(14);
    if (!in.has(14, header))
        return Claim::refused(overrun("header", header, in.size() - 14));
    Claim claim;
    qint32 signedHeight;
    int bitsPerPixel;
    quint32 compression = 0;
    if (header == 12) {
        claim.width = in.le16(18);
        signedHeight = qint32(qint16(in.le16(20)));
        bitsPerPixel = int(in.le16(24));
    } else if (header >= 40) {
        claim.width = qint32(in.le32(18));
        signedHeight = qint32(in.le32(22));
        bitsPerPixel = int(in.le16(28));
        compression = in.le32(30);
    } else {
        return Claim::refused(QStringLiteral("its header is of no known kind"));
    }
    claim.height = signedHeight < 0 ? -qint64(signedHeight) : qint64(signedHeight);
    if (claim.width < 0)
        return Claim::refused(QStringLiteral("it claims a negative width"));
    if (pixels > in.size())
        return Claim::refused(QStringLiteral("its pixels begin beyond its end"));
    // Stored pixels fill whole rows; runs and their escapes can leave most of
    // a picture uncoded.
    const bool stored = compression == 0 || compression == 3 || compression == 6;
    claim.maxPixels = stored ? justified(in.size() - pixels,
                                         kBitmapPixelsPerByte / std::clamp(bitsPerPixel, 1, 8))
                             : kUnbounded;
    return claim;
}

// ---- ICO and ICNS --------------------------------------------------------

QString refusalOf(const QByteArray& bytes, int depth);

Claim icoClaim(const Reader& in, int depth) {
    const qint64 count = in.le16(4);
    if (!in.has(6, count * 16))
        return Claim::refused(overrun("directory", count * 16, in.size() - 6));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = 6 + i * 16;
        const qint64 length = in.le32(entry + 8);
        const qint64 offset = in.le32(entry + 12);
        if (!in.has(offset, length))
            return Claim::refused(overrun("icon " + QByteArray::number(i + 1), length,
                                          std::max<qint64>(in.size() - offset, 0)));
        // Icons may hold whole PNG files, read as such.
        const QString inner = refusalOf(in.text(offset, length), depth + 1);
        if (!inner.isEmpty())
            return Claim::refused(QStringLiteral("icon %1: %2").arg(i + 1).arg(inner));
    }
    Claim claim; // at most 256 x 256 each, as the reader tells
    claim.maxPixels = justified(in.size(), kDeflatePixelsPerByte);
    return claim;
}

Claim icnsClaim(const Reader& in, int depth) {
    const qint64 end = std::min<qint64>(in.be32(4), in.size());
    qint64 at = 8;
    while (at + 8 <= end) {
        const QByteArray type = in.text(at, 4);
        const qint64 length = in.be32(at + 4);
        if (length < 8 || length > end - at)
            return Claim::refused(overrun("element \"" + type + '"', length, end - at));
        // Elements may hold whole PNG files, read as such.
        if (in.startsWith("\x89PNG", at + 8)) {
            const QString inner = refusalOf(in.text(at + 8, length - 8), depth + 1);
            if (!inner.isEmpty())
                return Claim::refused(
                    QStringLiteral("element \"%1\": %2").arg(QString::fromLatin1(type), inner));
        }
        at += length;
    }
    Claim claim;
    claim.maxPixels = justified(in.size(), kDeflatePixelsPerByte);
    return claim;
}

// ---- the rest ------------------------------------------------------------

// Formats with no walk of their own: the reader tells their size from their
// header, which for these reads a few bytes.
qint64 pixelsPerByteOf(const QByteArray& format) {
    if (format == "pbm" || format == "pgm" || format == "ppm" || format == "wbmp" ||
        format == "xbm")
        return kBitmapPixelsPerByte;
    if (format == "xpm")
        return 1;
    if (format == "tga")
        return kTargaPixelsPerByte;
    if (format == "ico" || format == "cur" || format == "icns" || format == "mng")
        return kDeflatePixelsPerByte;
    return kUnbounded;
}

Claim claimOf(const QByteArray& bytes, int depth) {
    const Reader in(bytes);
    if (in.startsWith("\x89PNG\r\n\x1a\n"))
        return pngClaim(in, false);
    if (in.startsWith("\x8aMNG\r\n\x1a\n"))
        return pngClaim(in, true);
    if (in.startsWith("GIF87a") || in.startsWith("GIF89a"))
        return gifClaim(in);
    if (in.startsWith("\xff\xd8"))
        return jpegClaim(in);
    if (in.startsWith("RIFF") && in.startsWith("WEBP", 8))
        return webpClaim(in);
    if (in.has(0, 8) &&
        ((in.startsWith("II") && in.le16(2) == 42) || (in.startsWith("MM") && in.be16(2) == 42)))
        return tiffClaim(in);
    if (in.startsWith("BM"))
        return bmpClaim(in);
    if (depth < 2 && in.has(0, 6) && in.le16(0) == 0 && (in.le16(2) == 1 || in.le16(2) == 2) &&
        in.le16(4) > 0)
        return icoClaim(in, depth);
    if (depth < 2 && in.startsWith("icns") && in.has(0, 8))
        return icnsClaim(in, depth);

    // The reader finds the format from the contents and tells the size.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    Claim claim;
    claim.maxPixels = justified(in.size(), pixelsPerByteOf(reader.format()));
    const QSize size = reader.size();
    if (size.isValid())
        claim.setSize(size.width(), size.height());
    return claim;
}

QString refusalOf(const QByteArray& bytes, int depth) {
    const Claim claim = claimOf(bytes, depth);
    if (!claim.refusal.isEmpty())
        return claim.refusal;
    if (claim.width < 0 || claim.height < 0)
        return QString();
    if (claim.width > kMaxSide || claim.height > kMaxSide)
        return QStringLiteral("it claims a picture of %1 x %2 pixels")
            .arg(number(claim.width), number(claim.height));
    const qint64 pixels = claim.width * claim.height;
    if (pixels * 4 > DecodeLimit::kCeilingBytes)
        return QStringLiteral("its picture of %1 x %2 pixels would take %3 MB, more than %4 MB")
            .arg(number(claim.width), number(claim.height), number((pixels * 4) >> 20),
                 number(DecodeLimit::kCeilingBytes >> 20));
    if (claim.maxPixels != kUnbounded && pixels > claim.maxPixels)
        return QStringLiteral("it claims %1 x %2 pixels, more than its %3 bytes can hold")
            .arg(number(claim.width), number(claim.height), number(bytes.size()));
    return QString();
}

} // namespace

namespace DecodeLimit {

QString refusal(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QStringLiteral("it is empty");
    return refusalOf(bytes, 0);
}

} // namespace DecodeLimit
