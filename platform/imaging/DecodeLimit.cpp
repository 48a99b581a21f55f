#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/BmpPicture.h"
#include "platform/imaging/GifPicture.h"
#include "platform/imaging/TargaPicture.h"
#include "platform/imaging/TiffDirectory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// No picture is wider or higher than this; larger sides come from damage
// only, and keep the sums below far from overflowing.
constexpr qint64 kMaxSide = qint64(1) << 24;

// The most bytes of pixels one byte of coded data can stand for, by coding:
// what the coding packs at best into a byte of the file.
// Deflate expands at most 1032 to 1.
constexpr qint64 kDeflateBytesPerByte = 1032;
// LZW codes are at least 12 bits once strings grow long, and a string holds
// at most 4096 bytes.
constexpr qint64 kLzwBytesPerByte = 4096 * 8 / 12 + 1;
// PackBits: a run of 128 bytes in two.
constexpr qint64 kPackBitsBytesPerByte = 64;

// The most pixels one byte of the file can stand for.
// Huffman-coded JPEG spends at least one bit on each 8 x 8 block.
constexpr qint64 kHuffmanJpegPixelsPerByte = 64 * 8;
// Targa's runs: 128 pixels of one byte in two bytes.
constexpr qint64 kTargaPixelsPerByte = 64;

// Codings that can stand for any picture in a few bytes have no such bound:
// theirs is several times the most pixels per byte measured on honest files
// of the coding: 30 photographs and renderings of 4 to 15 megapixels (desktop
// wallpapers) and 13 photographs and scans of up to 1 megapixel (image
// processing samples), plus three text pages as scanned at 300 dpi (8.7
// megapixels), each coded at the qualities photo editors offer. A picture of
// one flat colour packs tighter still, and is refused: no camera or scanner
// makes one.
// Arithmetic-coded JPEG: at most 92.5 (a scanned text page, quality 75; 81
// progressive); Huffman coding reached 70.
constexpr qint64 kArithmeticJpegPixelsPerByte = 1024;
// WebP: lossy at most 564 (a blank page), 198 for photographs (a dark one,
// quality 75). Its lossless coding packs documents, screenshots and graphics
// far tighter, and it can stand for a picture of one colour in no bits a
// pixel: a prefix code of one symbol costs none, which is how cwebp's fastest
// setting codes a blank A4 page at 600 dpi, in 38 bytes (916,000 pixels a
// byte). Otherwise runs cost bits: a backward reference copies at most 4096
// coded pixels, each packing 8 pixels of a picture in two colours, and spends
// 10 extra bits on such a length, so at most 26,214 pixels a byte. Measured
// with cwebp -lossless: a blank A4 page at 600 dpi 25,036; a letter scanned in
// black and white at 600 dpi 4,841; a page of one line at 600 dpi 2,823; a
// sky's gradient of 4000 x 3000 2,840; a screenshot 1,717; a page of text
// scanned in greys 563.
// A hostile file claims a picture far beyond its bytes: codes of one symbol
// in 28 bytes claim 16384 x 16384 pixels, a gigabyte decoded. So a WebP may
// claim a picture of up to 64 megapixels whatever its bytes: a blank page of
// A4 or Letter at 600 dpi (35) or an 8K screen (33), coded in no bits, and no
// more than the largest photos cost to decode; a larger one must pack no
// tighter than honest coders do, with room to spare. One of one colour larger
// than that, coded in no bits, is refused: no scanner or screen makes one.
constexpr qint64 kWebpPixelsPerByte = 65536;
constexpr qint64 kWebpPixelsInAnyBytes = qint64(1) << 26;
// Fax codings of one-bit pixels: at most 13,730 (a rendering of a night sky,
// nearly all black once made one-bit); a blank A4 page at 600 dpi would take
// some 31,600.
constexpr qint64 kFaxPixelsPerByte = 65536;
// Run-length BMP: at most 9.1 (a scanned page of text in 16 colours); runs
// without escapes pack 127.5 at best.
constexpr qint64 kRunLengthBmpPixelsPerByte = 256;

QString number(qint64 value) {
    return QString::number(value);
}

// What the header claims, or why the bytes are refused.
struct Claim {
    QByteArray format;
    DecodeLimit::Decoder decoder = DecodeLimit::Decoder::Qt;
    QString refusal;
    // The picture's size, as its reader makes it.
    qint64 width = -1;
    qint64 height = -1;
    // The most pixels the file's bytes can hold.
    qint64 maxPixels = 0;
    // What its decoder holds beside the picture and the file's bytes.
    qint64 scratchBytes = 0;
    // Its decoder makes a smaller picture row by row, never holding the whole
    // one, with this beside it.
    bool scalesByRows = false;
    qint64 smallerScratchBytes = 0;
    // Damage its header and the file's size tell (a part that runs past the
    // end of the file), for when what it claims is not refused first.
    QString damage;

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
    return std::max<qint64>(bytes, 1) * pixelsPerByte;
}

// Pixels of `bitsPerPixel` that `bytes` of a coding expanding up to
// `bytesPerByte` to one can hold; pixels that share samples (subsampled
// colour) take `bitsPerPixel` bits for `pixelsSharing` of them.
qint64 expanded(qint64 bytes, qint64 bytesPerByte, qint64 bitsPerPixel, qint64 pixelsSharing = 1) {
    return std::max<qint64>(bytes, 1) * bytesPerByte * 8 * pixelsSharing /
           std::clamp<qint64>(bitsPerPixel, 1, 128 * pixelsSharing);
}

// Bounds-checked reads at offsets of the file's bytes, of which `bytes` may be
// the first only: size() is the whole file's, and a read past the bytes held
// that the file would have answered is noted as one that needs more of them.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : Reader(bytes, bytes.size()) {}
    Reader(const QByteArray& bytes, qint64 fileSize) : _bytes(bytes), _size(fileSize) {}
    qint64 size() const { return _size; }
    bool has(qint64 at, qint64 count) const {
        if (!(at >= 0 && count >= 0 && at + count <= _size))
            return false;
        if (at + count <= _bytes.size())
            return true;
        _needsMore = true;
        return false;
    }
    // Whether a read went past the bytes held.
    bool needsMore() const { return _needsMore; }
    quint32 u8(qint64 at) const { return quint8(_bytes.at(at)); }
    quint32 be16(qint64 at) const { return u8(at) << 8 | u8(at + 1); }
    quint32 le16(qint64 at) const { return u8(at) | u8(at + 1) << 8; }
    quint32 be32(qint64 at) const { return be16(at) << 16 | be16(at + 2); }
    quint32 le32(qint64 at) const { return le16(at) | le16(at + 2) << 16; }
    quint32 le24(qint64 at) const { return le16(at) | u8(at + 2) << 16; }
    bool startsWith(QByteArrayView magic, qint64 at = 0) const {
        return has(at, magic.size()) && QByteArrayView(_bytes).sliced(at).startsWith(magic);
    }
    QByteArray text(qint64 at, qint64 count) const { return _bytes.mid(at, count); }
    const QByteArray& bytes() const { return _bytes; }

private:
    const QByteArray& _bytes;
    const qint64 _size;
    mutable bool _needsMore = false;
};

QString overrun(const QByteArray& what, quint64 claimed, qint64 left) {
    return QStringLiteral("its %1 claims %2 bytes where %3 are left")
        .arg(QString::fromLatin1(what),
             claimed == std::numeric_limits<quint64>::max() ? QStringLiteral("more than 2^64")
                                                            : QString::number(claimed),
             number(left));
}

// A chunk's type as a message shows it: bytes that do not print, and quotes,
// escaped ("IDA\x00"), so that the message is whole and one line.
QByteArray chunkType(const QByteArray& type) {
    QByteArray shown;
    for (const char c : type) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            shown += c;
        else
            shown += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
    }
    return "chunk \"" + shown + '"';
}

// ---- PNG ---------------------------------------------------------

int pngBitsPerPixel(quint32 depth, quint32 colorType) {
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    return int(std::max<quint32>(depth, 1)) * channels;
}

// Whether PNG defines the colour type at that depth.
bool isPngKind(quint32 depth, quint32 colorType) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

Claim pngClaim(const Reader& in) {
    Claim claim;
    qint64 at = 8;
    qint64 imageData = 0;
    int bitsPerPixel = 1;
    bool header = false;
    bool sixteenBitColour = false;
    bool transparentColour = false;
    bool indexed = false;
    bool palette = false;
    while (in.has(at, 8)) {
        const qint64 length = in.be32(at);
        const QByteArray type = in.text(at + 4, 4);
        if (type == "IEND")
            break;
        const qint64 left = in.size() - at - 12;
        if (length > left)
            return Claim::refused(
                overrun(chunkType(type), quint64(length), std::max<qint64>(left, 0)));
        const qint64 data = at + 8;
        if (!header) {
            if (type != "IHDR" || length < 13)
                return Claim::refused(QStringLiteral("it does not begin with its header"));
            header = true;
            claim.setSize(in.be32(data), in.be32(data + 4));
            const quint32 depth = in.u8(data + 8);
            const quint32 colorType = in.u8(data + 9);
            if (!isPngKind(depth, colorType))
                return Claim::refused(
                    QStringLiteral("its colour type %1 at %2 bits is none PNG defines")
                        .arg(colorType)
                        .arg(depth));
            if (in.u8(data + 10) != 0 || in.u8(data + 11) != 0 || in.u8(data + 12) > 1)
                return Claim::refused(
                    QStringLiteral("its compression, filter or interlace method is none PNG "
                                   "defines"));
            bitsPerPixel = pngBitsPerPixel(depth, colorType);
            sixteenBitColour = colorType == 2 && depth == 16;
            // Interlaced, its first passes make a smaller picture as they
            // come (PngPasses), those before the last held beside it.
            claim.scalesByRows = true;
            indexed = colorType == 3;
        }
        if (type == "tRNS" && imageData == 0)
            transparentColour = true;
        if (type == "PLTE" && imageData == 0)
            palette = true;
        if (type == "IDAT" && indexed && !palette)
            return Claim::refused(QStringLiteral("its colour indexes come before any palette"));
        if (type == "IDAT")
            imageData += length;
        at += 12 + length;
    }
    if (!header)
        return Claim::refused(QStringLiteral("it has no header"));
    claim.maxPixels = expanded(imageData, kDeflateBytesPerByte, bitsPerPixel);
    if (sixteenBitColour && transparentColour)
        claim.decoder = DecodeLimit::Decoder::LibPng;
    return claim;
}

// ---- GIF -----------------------------------------------------------------

// Skips data sub-blocks from `at`; their bytes are added to `data`. -1 when
// a block runs past the end of the file: the picture it holds is cut short.
qint64 skipSubBlocks(const Reader& in, qint64 at, qint64& data) {
    while (in.has(at, 1)) {
        const qint64 length = in.u8(at);
        if (!in.has(at + 1, length))
            return -1;
        at += 1 + length;
        if (length == 0)
            return at;
        data += length;
    }
    return -1;
}

QString gifCutShort(const char* what) {
    return QStringLiteral("its %1 runs past the end of its file").arg(QLatin1String(what));
}

Claim gifClaim(const Reader& in) {
    if (!in.has(0, 13))
        return Claim::refused(QStringLiteral("it ends inside its header"));
    qint64 at = 13;
    QString damage;
    if (in.u8(10) & 0x80) {
        at += 3 << ((in.u8(10) & 7) + 1);
        if (!in.has(13, at - 13))
            damage = gifCutShort("colour table");
    }
    qint64 data = 0;
    // Frames whose data is whole.
    int frames = 0;
    // The first frame's width and whether its rows come interlaced.
    qint64 firstWidth = 0;
    bool firstInterlaced = false;
    while (damage.isEmpty() && in.has(at, 1)) {
        const quint32 block = in.u8(at);
        if (block == 0x21) {
            at = skipSubBlocks(in, at + 2, data);
            if (at < 0) {
                damage = gifCutShort("extension");
                break;
            }
        } else if (block == 0x2C) {
            if (!in.has(at, 10)) {
                damage = gifCutShort("frame's header");
                break;
            }
            const quint32 flags = in.u8(at + 9);
            if (frames == 0) {
                firstWidth = in.le16(at + 5);
                firstInterlaced = flags & 0x40;
            }
            at += 10;
            if (flags & 0x80) {
                const qint64 table = 3 << ((flags & 7) + 1);
                if (!in.has(at, table)) {
                    damage = gifCutShort("frame's colour table");
                    break;
                }
                at += table;
            }
            at = skipSubBlocks(in, at + 1, data);
            if (at < 0) {
                damage = gifCutShort("frame's data");
                break;
            }
            ++frames;
        } else if (block == 0x3B) {
            break;
        } else {
            // A stray byte, which readers pass over.
            ++at;
        }
    }
    // Only the first frame is read: an animation cut in a later one reads as
    // other readers read it.
    if (frames > 0)
        damage.clear();
    // What the canvas claims is judged before the damage the header tells.
    const PictureHeader header = GifPicture::header(in.bytes());
    if (damage.isEmpty())
        damage = header.refusal;
    if (!header.size.isValid())
        return Claim::refused(damage);
    Claim claim;
    claim.decoder = DecodeLimit::Decoder::Gif;
    claim.setSize(header.size.width(), header.size.height());
    // Codes of one-pixel strings.
    claim.maxPixels = expanded(data, kLzwBytesPerByte, 8);
    claim.damage = damage;
    // A row of the frame's indexes; an interlaced frame's rows on the canvas,
    // as its passes come.
    claim.scratchBytes = firstInterlaced ? claim.width * claim.height : firstWidth;
    claim.scalesByRows = true;
    claim.smallerScratchBytes = claim.scratchBytes;
    return claim;
}

// ---- JPEG ----------------------------------------------------------------

bool isFrameMarker(quint32 marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Why libjpeg, built for 8-bit samples, does not decode the frame whose header's
// data begin at `at`, or Qt's reader does not take its pixels; empty when
// they do.
QString jpegFrameRefusal(const Reader& in, quint32 marker, qint64 at, qint64 length) {
    if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
        return QStringLiteral("it is a lossless JPEG, which is not read");
    if (marker == 0xC5 || marker == 0xC6 || marker == 0xCD || marker == 0xCE)
        return QStringLiteral("it is a hierarchical JPEG, which is not read");
    const quint32 precision = in.u8(at + 2);
    if (precision != 8)
        return QStringLiteral("its samples are of %1 bits, where 8 are read").arg(precision);
    const qint64 components = in.u8(at + 7);
    if (components != 1 && components != 3 && components != 4)
        return QStringLiteral("it has %1 colour components, where 1, 3 or 4 are read")
            .arg(components);
    if (length < 8 + 3 * components || !in.has(at + 8, 3 * components))
        return QStringLiteral("its frame header is too short");
    qint64 blocks = 0;
    for (qint64 c = 0; c < components; ++c) {
        const quint32 sampling = in.u8(at + 8 + 3 * c + 1);
        const quint32 across = sampling >> 4;
        const quint32 down = sampling & 15;
        if (across < 1 || across > 4 || down < 1 || down > 4)
            return QStringLiteral("its sampling factors %1 x %2 are none JPEG defines")
                .arg(across)
                .arg(down);
        blocks += across * down;
    }
    // libjpeg's most blocks in a unit of an interleaved scan.
    if (components > 1 && blocks > 10)
        return QStringLiteral("its sampling factors ask for %1 blocks a unit, more than 10")
            .arg(blocks);
    return {};
}

// What libjpeg keeps of a progressive JPEG whose frame header stands at `at`
// (checked whole, see jpegFrameRefusal): every coefficient of every
// component, two bytes each, which it fills scan by scan before it makes the
// first row.
qint64 jpegCoefficientBytes(const Reader& in, qint64 at) {
    const qint64 width = in.be16(at + 5);
    const qint64 height = in.be16(at + 3);
    const qint64 components = in.u8(at + 7);
    quint32 mostAcross = 1;
    quint32 mostDown = 1;
    for (qint64 c = 0; c < components; ++c) {
        mostAcross = std::max(mostAcross, in.u8(at + 8 + 3 * c + 1) >> 4);
        mostDown = std::max(mostDown, in.u8(at + 8 + 3 * c + 1) & 15);
    }
    qint64 bytes = 0;
    for (qint64 c = 0; c < components; ++c) {
        const quint32 sampling = in.u8(at + 8 + 3 * c + 1);
        const qint64 across = (width * (sampling >> 4) + 8 * mostAcross - 1) / (8 * mostAcross);
        const qint64 down = (height * (sampling & 15) + 8 * mostDown - 1) / (8 * mostDown);
        bytes += across * down * 64 * 2;
    }
    return bytes;
}

Claim jpegClaim(const Reader& in) {
    Claim claim;
    qint64 at = 2;
    bool arithmetic = false;
    bool frame = false;
    bool fourComponents = false;
    bool profile = false;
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
        // Frames of a hierarchical JPEG follow this marker.
        if (marker == 0xDE)
            return Claim::refused(QStringLiteral("it is a hierarchical JPEG, which is not read"));
        if (isFrameMarker(marker) && !frame) {
            if (length < 8)
                return Claim::refused(QStringLiteral("its frame header is too short"));
            if (!in.has(at, 8))
                break;
            const QString refusal = jpegFrameRefusal(in, marker, at, length);
            if (!refusal.isEmpty())
                return Claim::refused(refusal);
            frame = true;
            claim.setSize(in.be16(at + 5), in.be16(at + 3));
            arithmetic = marker >= 0xC9;
            fourComponents = in.u8(at + 7) == 4;
            if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
                claim.scratchBytes = jpegCoefficientBytes(in, at);
        }
        if (marker == 0xE2 && in.startsWith(QByteArrayView("ICC_PROFILE\0", 12), at + 2))
            profile = true;
        if (marker == 0xDA) {
            if (!frame)
                return Claim::refused(QStringLiteral("its scan comes before its frame header"));
            claim.maxPixels = arithmetic
                                  ? justified(in.size(), kArithmeticJpegPixelsPerByte)
                                  : justified(in.size() - at - length, kHuffmanJpegPixelsPerByte);
            if (fourComponents && profile)
                claim.decoder = DecodeLimit::Decoder::CmykJpeg;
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
    bool animated = false;
    bool lossless = false;
    while (at + 8 <= end) {
        const QByteArray type = in.text(at, 4);
        const qint64 length = in.le32(at + 4);
        const qint64 data = at + 8;
        if (length > end - data)
            return Claim::refused(overrun(chunkType(type), quint64(length), end - data));
        lossless = lossless || type == "VP8L";
        if (claim.width < 0) {
            if (type == "VP8X" && length >= 10) {
                claim.setSize(in.le24(data + 4) + 1, in.le24(data + 7) + 1);
                const quint32 flags = in.u8(data);
                animated = (flags & 0x02) != 0;
                // libwebp decodes the alpha of a lossy picture whole, a byte
                // a pixel.
                if (flags & 0x10)
                    claim.smallerScratchBytes = claim.width * claim.height;
            } else if (type == "VP8L" && length >= 5 && in.u8(data) == 0x2F) {
                const quint32 bits = in.le32(data + 1);
                claim.setSize((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
            } else if (type == "VP8 " && length >= 10) {
                claim.setSize(in.le16(data + 6) & 0x3FFF, in.le16(data + 8) & 0x3FFF);
            }
        }
        at = data + length + (length & 1);
    }
    // libwebp decodes a lossless picture whole, whose codes refer back
    // anywhere into it, and an animation's frames whole.
    claim.scalesByRows = !animated && !lossless;
    // The last chunk's pad byte is missing (its length is odd, and the file
    // or its RIFF size ends with it): libwebp's demuxer, which Qt's reader
    // reads through, refuses such a file, and libwebp's decoder, as other
    // readers, reads it.
    if (at > end && !animated)
        claim.decoder = DecodeLimit::Decoder::LibWebp;
    if (claim.width < 0)
        return Claim::refused(QStringLiteral("it holds no picture"));
    claim.maxPixels = std::max(kWebpPixelsInAnyBytes, justified(in.size(), kWebpPixelsPerByte));
    return claim;
}

// ---- TIFF ----------------------------------------------------------------

// Whether libtiff's RGBA reading reads the picture whole (see LibTiff.cpp):
// planes put together a pixel at a time, YCbCr colour sampled for blocks of
// rows outside JPEG, old-style JPEG.
bool tiffReadWhole(qint64 compression, qint64 photometric, qint64 planar, qint64 samples,
                   qint64 across, qint64 down) {
    const bool greyOrLab = photometric == 0 || photometric == 1 || photometric == 8;
    if (compression == 6)
        return true;
    if (planar == 2 && samples > 1 && !(greyOrLab && samples <= 2))
        return true;
    return photometric == 6 && compression != 7 && (across != 1 || down != 1);
}

// What a TIFF's decode holds beside the picture and the file's bytes: a row,
// or a band of tiles across and a tile, when it is read row by row; else
// the decoded strips or tiles of every plane libtiff reads whole at once,
// and the coded bytes of the largest, `largest`, which it then copies.
// `rows` is the strips' rows or the tiles' height (-1: the whole picture).
qint64 tiffScratch(qint64 width, qint64 height, qint64 bits, qint64 samples, bool planes,
                   qint64 tileWidth, qint64 rows, qint64 largest, bool whole) {
    const qint64 across = tileWidth > 0 ? std::min(tileWidth, kMaxSide) : width;
    const qint64 perPixel = planes ? bits : bits * samples;
    const qint64 rowBytes = (std::min(across, kMaxSide) * perPixel + 7) / 8;
    const qint64 pictureRow = (std::min(width, kMaxSide) * perPixel + 7) / 8;
    const qint64 unitRows = rows < 0 || rows > height ? height : rows;
    const qint64 unit = rowBytes * std::min(unitRows, kMaxSide);
    if (whole)
        return unit * (planes ? samples : 1) + largest;
    if (tileWidth > 0)
        return unit + pictureRow * std::min(unitRows, kMaxSide);
    return pictureRow;
}

Claim tiffClaim(const Reader& in) {
    // BigTIFF's header gives the size of its offsets, which must be 8, and a
    // zero; any other is no BigTIFF, nor a classic TIFF to be read as one.
    const bool bigEndian = in.startsWith("MM");
    const auto u16 = [&](qint64 at) { return bigEndian ? in.be16(at) : in.le16(at); };
    if (u16(2) == 43) {
        if (!in.has(0, 16))
            return Claim::refused(QStringLiteral("it ends inside its BigTIFF header"));
        if (u16(4) != 8)
            return Claim::refused(
                QStringLiteral("its BigTIFF header gives offsets of %1 bytes, where BigTIFF's "
                               "are of 8")
                    .arg(u16(4)));
        if (u16(6) != 0)
            return Claim::refused(
                QStringLiteral("its BigTIFF header's reserved field is %1, where BigTIFF's is 0")
                    .arg(u16(6)));
    }
    const TiffDirectory directory(in.bytes());
    if (const std::optional<TiffDirectory::Fault>& fault = directory.fault())
        return Claim::refused(fault->beyondEnd
                                  ? QStringLiteral("its first directory lies beyond its end")
                                  : overrun(fault->what, fault->claimed, fault->left));
    // The first value of each field read, where the file gives one.
    qint64 width = -1;
    qint64 height = -1;
    qint64 compression = 1;
    qint64 bitsPerSample = 1;
    qint64 samplesPerPixel = 1;
    qint64 photometric = -1;
    // YCbCr colour is sampled once for this many pixels across and down.
    qint64 colourAcross = 2;
    qint64 colourDown = 2;
    qint64 rowsPerStrip = -1;
    qint64 tileWidth = 0;
    qint64 tileHeight = 0;
    qint64 planar = 1;
    // Where the strips or tiles stand and how long they are.
    std::optional<TiffDirectory::Entry> offsets;
    std::optional<TiffDirectory::Entry> counts;
    for (const TiffDirectory::Entry& entry : directory.entries()) {
        if (entry.tag == 273 || entry.tag == 324)
            offsets = entry;
        if (entry.tag == 279 || entry.tag == 325)
            counts = entry;
        const std::optional<quint32> value = directory.value(entry);
        if (!value)
            continue;
        switch (entry.tag) {
        case 278:
            rowsPerStrip = *value;
            break;
        case 284:
            planar = *value;
            break;
        case 322:
            tileWidth = *value;
            break;
        case 323:
            tileHeight = *value;
            break;
        case 262:
            photometric = *value;
            break;
        case 530:
            colourAcross = *value;
            colourDown = directory.value(entry, 1).value_or(quint32(colourDown));
            break;
        case 256:
            width = *value;
            break;
        case 257:
            height = *value;
            break;
        case 258:
            bitsPerSample = *value;
            break;
        case 259:
            compression = *value;
            break;
        case 277:
            samplesPerPixel = *value;
            break;
        default:
            break;
        }
    }
    if (width < 0 || height < 0)
        return Claim::refused(QStringLiteral("its first directory names no size"));
    Claim claim;
    claim.setSize(width, height);
    claim.decoder = DecodeLimit::Decoder::LibTiff;
    const qint64 bits = std::clamp<qint64>(bitsPerSample, 1, 64);
    const qint64 samples = std::clamp<qint64>(samplesPerPixel, 1, 16);
    // Subsampled YCbCr keeps one luma sample a pixel and two chroma samples
    // (and any extra ones) a block of pixels: bits for a block, not a pixel.
    const qint64 block = photometric == 6 && samples >= 3 ? std::clamp<qint64>(colourAcross, 1, 4) *
                                                                std::clamp<qint64>(colourDown, 1, 4)
                                                          : 1;
    const qint64 bitsPerBlock = block > 1 ? bits * (block + samples - 1) : bits * samples;
    switch (compression) {
    case 1: // stored
        claim.maxPixels = expanded(in.size(), 1, bitsPerBlock, block);
        break;
    case 32773: // PackBits
        claim.maxPixels = expanded(in.size(), kPackBitsBytesPerByte, bitsPerBlock, block);
        break;
    case 5: // LZW
        claim.maxPixels = expanded(in.size(), kLzwBytesPerByte, bitsPerBlock, block);
        break;
    case 8: // deflate
    case 32946:
        claim.maxPixels = expanded(in.size(), kDeflateBytesPerByte, bitsPerBlock, block);
        break;
    case 2: // fax codings of one-bit pixels
    case 3:
    case 4:
    case 32771:
        claim.maxPixels = justified(in.size(), kFaxPixelsPerByte);
        break;
    case 6: // JPEG, of either coding
    case 7:
        claim.maxPixels = justified(in.size(), kArithmeticJpegPixelsPerByte);
        break;
    default:
        return Claim::refused(
            QStringLiteral("its coding %1 is not one a photo comes in").arg(compression));
    }
    // Every strip or tile lies within the file: libtiff would find one past
    // its end only as it decodes it, with the photo added.
    const bool tiled = tileWidth > 0 && tileHeight > 0;
    const char* const part = tiled ? "tile" : "strip";
    qint64 largest = 0;
    if (offsets && counts) {
        for (quint32 i = 0; i < std::min(offsets->count, counts->count); ++i) {
            const std::optional<quint32> at = directory.value(*offsets, i);
            const std::optional<quint32> bytes = directory.value(*counts, i);
            if (!at || !bytes || qint64(*at) + *bytes > in.size()) {
                claim.damage = QStringLiteral("its %1 %2 lies past the end of its file")
                                   .arg(QLatin1String(part))
                                   .arg(i + 1);
                break;
            }
            largest = std::max<qint64>(largest, *bytes);
        }
    }
    const bool whole =
        tiffReadWhole(compression, photometric, planar, samples, colourAcross, colourDown);
    claim.scratchBytes =
        tiffScratch(width, std::clamp<qint64>(height, 0, kMaxSide), bits, samples, planar == 2,
                    tiled ? tileWidth : 0, tiled ? tileHeight : rowsPerStrip, largest, whole);
    // Grey with alpha and CIELab are read whole, as libtiff's colours are not
    // theirs (see LibTiff.cpp).
    const bool greyWithAlpha = (photometric == 0 || photometric == 1) && samples == 2;
    claim.scalesByRows = !whole && !greyWithAlpha && photometric != 8;
    return claim;
}

// ---- BMP -----------------------------------------------------------------

Claim bmpClaim(const Reader& in) {
    const PictureHeader header = BmpPicture::header(in.bytes());
    if (!header.refusal.isEmpty())
        return Claim::refused(header.refusal);
    Claim claim;
    claim.decoder = DecodeLimit::Decoder::Bmp;
    claim.setSize(header.size.width(), header.size.height());
    claim.scalesByRows = true;
    // Runs' escapes can leave most of a picture uncoded.
    claim.maxPixels = header.runs ? justified(in.size(), kRunLengthBmpPixelsPerByte)
                                  : expanded(in.size() - header.pixelsAt, 1, header.bitsPerPixel);
    return claim;
}

// ---- TGA -----------------------------------------------------------------

// Whether a header's colour map type, image type and size are Targa's, and
// its depths no more than Targa's.
bool hasTargaTypes(const Reader& in) {
    if (!in.has(0, 18))
        return false;
    const quint32 imageType = in.u8(2);
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                           imageType == 10 || imageType == 11;
    const quint32 mapType = in.u8(1);
    return mapType <= 1 && knownType && (mapType == 0 || in.u8(7) <= 32) && in.u8(16) > 0 &&
           in.u8(16) <= 32 && in.le16(12) > 0 && in.le16(14) > 0;
}

// Targa files begin with no mark of their own: a header whose fields each
// hold one of their few meaningful values is taken for one.
bool isTarga(const Reader& in) {
    if (!hasTargaTypes(in))
        return false;
    const quint32 mapType = in.u8(1);
    const quint32 imageType = in.u8(2);
    const quint32 mapDepth = in.u8(7);
    const quint32 depth = in.u8(16);
    const bool mapped = imageType == 1 || imageType == 9;
    const bool knownMap =
        mapType == 0 ? !mapped
                     : mapDepth == 15 || mapDepth == 16 || mapDepth == 24 || mapDepth == 32;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    // Interleaved rows are Targa's too, refused by the reader saying so.
    return knownMap && knownDepth;
}

Claim targaClaim(const Reader& in) {
    const PictureHeader header = TargaPicture::header(in.bytes());
    if (!header.refusal.isEmpty())
        return Claim::refused(header.refusal);
    Claim claim;
    claim.decoder = DecodeLimit::Decoder::Targa;
    claim.setSize(header.size.width(), header.size.height());
    claim.scalesByRows = true;
    claim.maxPixels = header.runs ? justified(in.size() - header.pixelsAt, kTargaPixelsPerByte)
                                  : expanded(in.size() - header.pixelsAt, 1, header.bitsPerPixel);
    return claim;
}

// ---- formats not read ----------------------------------------------------

QString trimmedStart(const Reader& in) {
    return QString::fromLatin1(in.text(0, 64)).trimmed();
}

// Of an ISO media file (its first box "ftyp"), the picture format its brands
// name: AVIF or HEIF; empty for the rest (MP4, MOV, 3GP, M4A), which hold no
// picture.
QString isoPictureFormat(const Reader& in) {
    static constexpr const char* kAvif[] = {"avif", "avis"};
    static constexpr const char* kHeif[] = {"mif1", "mif2", "msf1", "heic", "heix", "hevc",
                                            "hevx", "heim", "heis", "hevm", "hevs"};
    const auto anyBrand = [&in](auto& brands) {
        // The major brand, then after its version the compatible ones, to the box's end.
        const qint64 end = std::min<qint64>(in.be32(0), 4096);
        for (qint64 at = 8; at + 4 <= end && in.has(at, 4); at += at == 8 ? 8 : 4)
            for (const char* brand : brands)
                if (in.startsWith(brand, at))
                    return true;
        return false;
    };
    if (anyBrand(kAvif))
        return QStringLiteral("AVIF");
    if (anyBrand(kHeif))
        return QStringLiteral("HEIF");
    return {};
}

// A multi-byte integer of WBMP's header at `at`, seven bits a byte, and the
// bytes it takes; nothing past four bytes or the file's end.
std::optional<std::pair<qint64, qint64>> wbmpNumber(const Reader& in, qint64 at) {
    qint64 value = 0;
    for (qint64 taken = 1; taken <= 4 && in.has(at + taken - 1, 1); ++taken) {
        const quint32 byte = in.u8(at + taken - 1);
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return std::pair{value, taken};
    }
    return std::nullopt;
}

// A WBMP of type 0, the only one defined: two zero bytes, its width and
// height, then its rows of one bit a pixel, whole bytes each, to the file's
// end exactly. Many files begin with two zero bytes (DICOM, ICC profiles).
bool isWbmp(const Reader& in) {
    if (!in.has(0, 4) || in.u8(0) != 0 || in.u8(1) != 0)
        return false;
    const auto width = wbmpNumber(in, 2);
    if (!width)
        return false;
    const auto height = wbmpNumber(in, 2 + width->second);
    if (!height || width->first == 0 || height->first == 0)
        return false;
    const qint64 rows = (width->first + 7) / 8 * height->first;
    return 2 + width->second + height->second + rows == in.size();
}

// An icon's or a cursor's directory (type 1 or 2), each of whose images lies
// within the file past it; an icon's of one plane at most, of a depth icons
// come in. A Targa's header can begin as a directory's does.
bool isIconDirectory(const Reader& in) {
    if (!in.has(0, 6) || in.le16(0) != 0 || (in.le16(2) != 1 && in.le16(2) != 2))
        return false;
    const bool icon = in.le16(2) == 1;
    const qint64 count = in.le16(4);
    const qint64 end = 6 + 16 * count;
    if (count == 0 || !in.has(6, end - 6))
        return false;
    for (qint64 entry = 6; entry < end; entry += 16) {
        const quint32 depth = in.le16(entry + 6);
        if (icon &&
            (in.le16(entry + 4) > 1 || (depth != 0 && depth != 1 && depth != 2 && depth != 4 &&
                                        depth != 8 && depth != 16 && depth != 24 && depth != 32)))
            return false;
        const qint64 bytes = in.le32(entry + 8);
        const qint64 at = in.le32(entry + 12);
        if (bytes == 0 || at < end || at + bytes > in.size())
            return false;
    }
    return true;
}

// The name of a format that is not read, told by its first bytes, for the
// message; empty when the bytes are in no format known here.
QString formatNotRead(const Reader& in) {
    if (in.startsWith("\x8aMNG\r\n\x1a\n"))
        return QStringLiteral("MNG");
    if (in.startsWith("\x8bJNG\r\n\x1a\n"))
        return QStringLiteral("JNG");
    if (in.startsWith("icns"))
        return QStringLiteral("ICNS");
    if (isIconDirectory(in))
        return in.le16(2) == 1 ? QStringLiteral("ICO") : QStringLiteral("CUR");
    if (in.startsWith("8BPS"))
        return QStringLiteral("Photoshop");
    if (in.startsWith("qoif"))
        return QStringLiteral("QOI");
    if (in.startsWith("farbfeld"))
        return QStringLiteral("farbfeld");
    if (in.startsWith("#?RADIANCE") || in.startsWith("#?RGBE"))
        return QStringLiteral("Radiance HDR");
    if (in.startsWith("\x76\x2f\x31\x01"))
        return QStringLiteral("OpenEXR");
    if (in.startsWith("%PDF"))
        return QStringLiteral("PDF");
    if (in.startsWith(QByteArrayView("\0\0\0\x0cjP  \r\n\x87\n", 12)) ||
        in.startsWith("\xff\x4f\xff\x51"))
        return QStringLiteral("JPEG 2000");
    if (in.startsWith("ftyp", 4))
        return isoPictureFormat(in);
    const QString start = trimmedStart(in);
    if (start.startsWith(QLatin1String("/* XPM */")) || start.startsWith(QLatin1String("! XPM2")))
        return QStringLiteral("XPM");
    if (start.startsWith(QLatin1String("#define")) ||
        (start.startsWith(QLatin1String("/*")) && start.contains(QLatin1String("#define"))))
        return QStringLiteral("XBM");
    if (start.startsWith(QLatin1String("<svg")) || start.startsWith(QLatin1String("<?xml")))
        return QStringLiteral("SVG");
    if (in.has(0, 3) && in.u8(0) == 'P' && in.u8(1) >= '1' && in.u8(1) <= '7' &&
        QChar(char(in.u8(2))).isSpace()) {
        const char* kinds[] = {"PBM", "PGM", "PPM", "PBM", "PGM", "PPM", "PAM"};
        return QString::fromLatin1(kinds[in.u8(1) - '1']);
    }
    if (isWbmp(in))
        return QStringLiteral("WBMP");
    return QString();
}

QString notRead(const Reader& in) {
    const QString format = formatNotRead(in);
    const QString read =
        QStringLiteral("pictures are read as JPEG, PNG, TIFF, GIF, BMP, TGA or WebP");
    // A Targa of a kind the reader does not take says which.
    if (format.isEmpty() && hasTargaTypes(in))
        if (const QString why = TargaPicture::header(in.bytes()).refusal; !why.isEmpty())
            return QStringLiteral("it is a Targa picture of a kind that is not read: ") + why;
    if (format.isEmpty())
        return QStringLiteral("it is in no picture format that is read; ") + read;
    return QStringLiteral("it is a picture in %1 format, which is not read; ").arg(format) + read;
}

// ---- all of them ---------------------------------------------------------

QByteArray formatOf(const Reader& in) {
    if (in.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (in.startsWith("GIF87a") || in.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (in.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (in.startsWith("RIFF") && in.startsWith("WEBP", 8))
        return QByteArrayLiteral("webp");
    // Classic TIFF (42), and BigTIFF (43), which libtiff reads alike.
    if (in.has(0, 4) && ((in.startsWith("II") && (in.le16(2) == 42 || in.le16(2) == 43)) ||
                         (in.startsWith("MM") && (in.be16(2) == 42 || in.be16(2) == 43))))
        return QByteArrayLiteral("tiff");
    if (in.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (isTarga(in))
        return QByteArrayLiteral("tga");
    return {};
}

Claim claimOf(const Reader& in) {
    const QByteArray format = formatOf(in);
    Claim claim;
    if (format == "png")
        claim = pngClaim(in);
    else if (format == "gif")
        claim = gifClaim(in);
    else if (format == "jpeg")
        claim = jpegClaim(in);
    else if (format == "webp")
        claim = webpClaim(in);
    else if (format == "tiff")
        claim = tiffClaim(in);
    else if (format == "bmp")
        claim = bmpClaim(in);
    else if (format == "tga")
        claim = targaClaim(in);
    else
        return Claim::refused(notRead(in));
    claim.format = format;
    return claim;
}

// The verdict on a claim about a file of `fileSize` bytes.
DecodeLimit::Verdict verdictOf(const Claim& claim, qint64 fileSize) {
    using DecodeLimit::kCeilingBytes;
    DecodeLimit::Verdict verdict;
    verdict.format = claim.format;
    verdict.decoder = claim.decoder;
    verdict.refusal = claim.refusal;
    if (!verdict.refusal.isEmpty())
        return verdict;
    if (claim.width <= 0 || claim.height <= 0) {
        verdict.refusal = claim.width < 0 || claim.height < 0
                              ? QStringLiteral("it claims no size")
                              : QStringLiteral("it claims a picture of %1 x %2 pixels")
                                    .arg(number(claim.width), number(claim.height));
        return verdict;
    }
    const qint64 width = claim.width;
    const qint64 height = claim.height;
    if (width > kMaxSide || height > kMaxSide) {
        verdict.refusal = QStringLiteral("it claims a picture of %1 x %2 pixels")
                              .arg(number(width), number(height));
        return verdict;
    }
    const qint64 pixels = width * height;
    if (pixels * 4 > kCeilingBytes)
        verdict.refusal =
            QStringLiteral("its picture of %1 x %2 pixels would take %3 MB, more than %4 MB")
                .arg(number(width), number(height), number((pixels * 4) >> 20),
                     number(kCeilingBytes >> 20));
    else if (pixels > claim.maxPixels)
        verdict.refusal =
            QStringLiteral("it claims %1 x %2 pixels, more than its %3 bytes can hold")
                .arg(number(width), number(height), number(fileSize));
    else if (!claim.damage.isEmpty())
        verdict.refusal = claim.damage;
    else
        verdict.size = QSize(int(claim.width), int(claim.height));
    // A JPEG's file is read as it is decoded; the others' are held whole.
    if (verdict.refusal.isEmpty()) {
        verdict.decodeBytes = pixels * 4 + claim.scratchBytes + DecodeLimit::kDecoderWorkingBytes +
                              (claim.format == "jpeg" ? 0 : fileSize);
        if (claim.scalesByRows)
            verdict.smallerDecodeBytes =
                verdict.decodeBytes - pixels * 4 + claim.smallerScratchBytes;
    }
    return verdict;
}

} // namespace

namespace DecodeLimit {

QByteArray formatOf(const QByteArray& firstBytes) {
    return ::formatOf(Reader(firstBytes));
}

Verdict examine(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        Verdict verdict;
        verdict.refusal = QStringLiteral("it is empty");
        return verdict;
    }
    return verdictOf(claimOf(Reader(bytes)), bytes.size());
}

Verdict examineStart(const QByteArray& start, qint64 fileSize) {
    if (start.size() >= fileSize)
        return examine(start);
    Verdict verdict;
    const Reader in(start, fileSize);
    if (in.startsWith("\xff\xd8\xff")) {
        Claim claim = jpegClaim(in);
        claim.format = QByteArrayLiteral("jpeg");
        if (!in.needsMore())
            return verdictOf(claim, fileSize);
    }
    // Bytes in no format read are refused by what their first bytes and
    // their size tell.
    if (formatOf(in).isEmpty())
        return verdictOf(Claim::refused(notRead(in)), fileSize);
    verdict.incomplete = true;
    return verdict;
}

} // namespace DecodeLimit
