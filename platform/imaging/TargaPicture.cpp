#include "platform/imaging/TargaPicture.h"
#include "platform/imaging/PictureRows.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kHeaderBytes = 18;
// The version 2 footer ends the file: where the extension area is, where the
// developer area is, and this signature.
constexpr qint64 kFooterBytes = 26;
constexpr QByteArrayView kSignature("TRUEVISION-XFILE.\0", 18);
// The extension area's size as it gives it, and where it says what the
// fourth byte of a 32-bit colour holds.
constexpr quint32 kExtensionBytes = 495;
constexpr qint64 kAttributesTypeAt = 494;
// Attributes types up to this one say the byte is no alpha (none, undefined
// and to be ignored, undefined and to be kept); 4 says premultiplied alpha.
constexpr quint32 kLastNoAlpha = 2;
constexpr quint32 kPremultiplied = 4;

// Bits 0 to 3 of the descriptor: alpha bits a pixel; 4: rows run right to
// left; 5: the top row comes first; 6 and 7: interleaved rows.
constexpr quint32 kAlphaBits = 0x0F;
constexpr quint32 kRightToLeft = 0x10;
constexpr quint32 kTopFirst = 0x20;
constexpr quint32 kInterleaved = 0xC0;

quint32 u8(QByteArrayView bytes, qint64 at) {
    return quint8(bytes[at]);
}

quint32 le16(QByteArrayView bytes, qint64 at) {
    return u8(bytes, at) | u8(bytes, at + 1) << 8;
}

quint32 le32(QByteArrayView bytes, qint64 at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// What the file's extension area says the fourth byte of a 32-bit colour
// holds; nothing when it has none whole.
std::optional<quint32> attributesType(QByteArrayView bytes) {
    const qint64 footer = bytes.size() - kFooterBytes;
    if (footer < kHeaderBytes || !bytes.sliced(footer + 8).startsWith(kSignature))
        return std::nullopt;
    const qint64 at = le32(bytes, footer);
    if (at < kHeaderBytes || at > footer - qint64(kExtensionBytes) ||
        le16(bytes, at) < kExtensionBytes)
        return std::nullopt;
    return u8(bytes, at + kAttributesTypeAt);
}

// How a pixel (or a colour map entry) of `bits` bits stands for its colour.
struct Coding {
    int bits = 0;
    bool grey = false;
    bool alpha = false;
    bool premultiplied = false;

    int bytes() const { return (bits + 7) / 8; }
    QRgb colour(const uchar* at) const {
        if (grey) {
            const quint32 level = at[0];
            return qRgba(int(level), int(level), int(level), bits == 16 && alpha ? at[1] : 255);
        }
        if (bits <= 16) {
            const quint32 value = quint32(at[0]) | quint32(at[1]) << 8;
            const auto five = [](quint32 v) { return int((v << 3) | (v >> 2)); };
            return qRgba(five((value >> 10) & 31), five((value >> 5) & 31), five(value & 31),
                         alpha && bits == 16 && !(value & 0x8000) ? 0 : 255);
        }
        if (bits != 32 || !alpha)
            return qRgb(at[2], at[1], at[0]);
        const int a = at[3];
        if (!premultiplied || a == 255)
            return qRgba(at[2], at[1], at[0], a);
        if (a == 0)
            return 0;
        const auto straight = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
        return qRgba(straight(at[2]), straight(at[1]), straight(at[0]), a);
    }
};

} // namespace

namespace TargaPicture {

PictureHeader header(QByteArrayView bytes) {
    PictureHeader header;
    const auto refused = [&header](QString why) {
        header.refusal = std::move(why);
        return header;
    };
    if (bytes.size() < kHeaderBytes)
        return refused(QStringLiteral("it ends inside its header"));
    const quint32 idLength = u8(bytes, 0);
    const quint32 mapType = u8(bytes, 1);
    const quint32 type = u8(bytes, 2);
    const qint64 mapLength = le16(bytes, 5);
    const quint32 mapBits = u8(bytes, 7);
    const int width = int(le16(bytes, 12));
    const int height = int(le16(bytes, 14));
    const quint32 depth = u8(bytes, 16);
    const quint32 descriptor = u8(bytes, 17);
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    const bool trueColour = type == 2 || type == 10;
    const bool alphaBits = (descriptor & kAlphaBits) != 0;
    if (!mapped && !grey && !trueColour)
        return refused(QStringLiteral("its image type %1 is not one of Targa's").arg(type));
    if (mapType > 1)
        return refused(QStringLiteral("its colour map type %1 is not one of Targa's").arg(mapType));
    if (mapped && (mapType != 1 || mapLength == 0))
        return refused(QStringLiteral("it has no colour map for its colour indexes"));
    if (mapped && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return refused(
            QStringLiteral(
                "its colour map's entries are of %1 bits, where 15, 16, 24 or 32 are read")
                .arg(mapBits));
    if ((mapped || grey) && depth != 8 && depth != 16)
        return refused(QStringLiteral("its %1 are of %2 bits, where 8 or 16 are read")
                           .arg(mapped ? QStringLiteral("colour indexes") : QStringLiteral("greys"))
                           .arg(depth));
    if (trueColour && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return refused(QStringLiteral("its pixels are of %1 bits, where 15, 16, 24 or 32 are read")
                           .arg(depth));
    if (descriptor & kInterleaved)
        return refused(QStringLiteral("its rows are interleaved, which is not read"));
    if (width == 0 || height == 0)
        return refused(QStringLiteral("it claims no pixels"));
    const qint64 idEnd = kHeaderBytes + idLength;
    if (idEnd > bytes.size())
        return refused(QStringLiteral("it ends inside its image ID"));
    // A true-colour picture may carry a map it does not use: passed over.
    const qint64 mapBytes = mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0;
    header.pixelsAt = idEnd + mapBytes;
    if (header.pixelsAt > bytes.size())
        return refused(QStringLiteral("it ends inside its colour map"));
    // At most 65535 x 65535 pixels of 4 bytes: no sum here comes near 2^63.
    const qint64 pixelBytes = (depth + 7) / 8;
    const bool runs = type >= 9;
    if (runs ? header.pixelsAt + 1 + pixelBytes > bytes.size()
             : header.pixelsAt + qint64(width) * height * pixelBytes > bytes.size())
        return refused(
            QStringLiteral("its pixels end before its %1 x %2 pixels").arg(width).arg(height));
    header.size = QSize(width, height);
    header.bitsPerPixel = int(depth);
    header.runs = runs;
    if (alphaBits) {
        header.alpha = (trueColour && (depth == 16 || depth == 32)) || (grey && depth == 16) ||
                       (mapped && (mapBits == 16 || mapBits == 32));
    } else {
        // Writers that count no alpha bits still fill the fourth byte with it.
        const std::optional<quint32> attributes = attributesType(bytes);
        header.alpha = ((trueColour && depth == 32) || (mapped && mapBits == 32)) &&
                       !(attributes && *attributes <= kLastNoAlpha);
    }
    return header;
}

QImage read(QByteArrayView bytes, QString* why, QSize wanted, std::function<bool()> stopped) {
    const auto failed = [why](QString reason) {
        if (why)
            *why = std::move(reason);
        return QImage();
    };
    const PictureHeader head = header(bytes);
    if (!head.refusal.isEmpty())
        return failed(head.refusal);
    const quint32 type = u8(bytes, 2);
    const quint32 descriptor = u8(bytes, 17);
    const bool mapped = type == 1 || type == 9;
    const bool premultiplied = head.alpha && attributesType(bytes) == kPremultiplied;
    const Coding pixels{head.bitsPerPixel, type == 3 || type == 11, head.alpha, premultiplied};

    std::vector<QRgb> map;
    qint64 mapFirst = 0;
    if (mapped) {
        mapFirst = le16(bytes, 3);
        const Coding entries{int(u8(bytes, 7)), false, head.alpha, premultiplied};
        const qint64 at = kHeaderBytes + u8(bytes, 0);
        map.resize(size_t(le16(bytes, 5)));
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = entries.colour(
                reinterpret_cast<const uchar*>(bytes.data() + at + qint64(i) * entries.bytes()));
    }

    PictureRows rows(
        {head.size, head.alpha, (descriptor & kTopFirst) != 0, (descriptor & kRightToLeft) != 0, 0},
        wanted, std::move(stopped));
    if (rows.isNull())
        return failed(rows.nullWhy());
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qint64 end = bytes.size();
    const qint64 pixelBytes = pixels.bytes();
    qint64 at = head.pixelsAt;
    // The colour of the next pixel's bytes, which are moved past; false, with
    // why, when they end early or name an index outside the map.
    QString fault;
    const auto next = [&](QRgb& colour) {
        if (at + pixelBytes > end) {
            fault = QStringLiteral("its pixels end before its %1 x %2 pixels")
                        .arg(head.size.width())
                        .arg(head.size.height());
            return false;
        }
        if (!mapped) {
            colour = pixels.colour(data + at);
        } else {
            const qint64 index =
                qint64(pixelBytes == 2 ? le16(bytes, at) : u8(bytes, at)) - mapFirst;
            if (index < 0 || index >= qint64(map.size())) {
                fault = QStringLiteral("a colour index lies outside its colour map");
                return false;
            }
            colour = map[size_t(index)];
        }
        at += pixelBytes;
        return true;
    };
    const QString pastEnd = QStringLiteral("its runs go on past its last pixel");

    QRgb colour = 0;
    if (!head.runs) {
        while (!rows.atEnd()) {
            while (rows.left() > 0) {
                if (!next(colour))
                    return failed(fault);
                rows.put(colour);
            }
            rows.endRow();
        }
        return std::move(rows).finish();
    }
    while (!rows.atEnd()) {
        if (at >= end)
            return failed(QStringLiteral("its pixels end before its %1 x %2 pixels")
                              .arg(head.size.width())
                              .arg(head.size.height()));
        const quint32 packet = data[at++];
        qint64 count = (packet & 0x7F) + 1;
        const bool repeated = packet & 0x80;
        if (repeated && !next(colour))
            return failed(fault);
        // On into the next rows, as far as the picture goes.
        while (count > 0) {
            if (rows.atEnd())
                return failed(pastEnd);
            const qint64 here = repeated ? std::min(count, rows.left()) : 1;
            if (!repeated && !next(colour))
                return failed(fault);
            if (repeated)
                rows.fill(colour, here);
            else
                rows.put(colour);
            count -= here;
            if (rows.left() == 0)
                rows.endRow();
        }
    }
    return std::move(rows).finish();
}

} // namespace TargaPicture
