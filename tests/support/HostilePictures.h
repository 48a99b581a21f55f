#pragma once

// Picture files of a few bytes whose headers claim gigabytes, as a damaged or
// hostile file does, each built from its bytes; and what the picture reader
// says of each when it refuses it.

#include <QByteArray>
#include <QtEndian>
#include <vector>

namespace HostilePictures {

template <typename Value> QByteArray bigEndian(Value value) {
    QByteArray bytes(sizeof value, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

template <typename Value> QByteArray littleEndian(Value value) {
    QByteArray bytes(sizeof value, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray bigEndian16(quint16 value) {
    return bigEndian(value);
}
inline QByteArray bigEndian32(quint32 value) {
    return bigEndian(value);
}
inline QByteArray littleEndian16(quint16 value) {
    return littleEndian(value);
}
inline QByteArray littleEndian32(quint32 value) {
    return littleEndian(value);
}

inline quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian32(quint32(data.size())) + typed + bigEndian32(crc32(typed));
}

// 279 bytes: a 4 x 4 picture's header, then a text chunk whose length field
// claims 1.7 GB of which the file holds a comment of a few lines.
inline QByteArray pngWithTextClaimingGigabytes() {
    const QByteArray header = bigEndian32(4) + bigEndian32(4) + QByteArray("\x08\x02\0\0\0", 5);
    QByteArray text = QByteArray("Comment", 8);
    while (text.size() < 238)
        text += "A photo of the harbour at dusk. ";
    return (QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
            bigEndian32(1'700'000'000) + "tEXt" + text)
        .left(279);
}

// 23 bytes: a GIF whose screen and one frame claim 16383 x 16383 pixels, and
// nothing after the frame's header.
inline QByteArray gifClaimingAGigabyteScreen() {
    const QByteArray side = littleEndian16(16383);
    return "GIF89a" + side + side + QByteArray(3, '\0') + ',' + QByteArray(4, '\0') + side + side +
           QByteArray(1, '\0');
}

// 35 bytes: a whole GIF of one pixel in two colours, on a screen that claims
// 16383 x 16383 pixels.
inline QByteArray gifOfOnePixelOnAGigabyteScreen() {
    const QByteArray side = littleEndian16(16383);
    return "GIF89a" + side + side + QByteArray("\x80\0\0", 3) +
           QByteArray("\0\0\0\xff\xff\xff", 6) + ',' + QByteArray(4, '\0') + littleEndian16(1) +
           littleEndian16(1) + QByteArray("\0\x02\x02\x44\x01\0;", 7);
}

// 122 bytes: a progressive, arithmetic-coded JPEG of 16000 x 16000 pixels in
// three components, whose one scan holds 16 bytes. A decoder keeps every
// coefficient of such a picture, 1.5 GB, and works through all of them.
inline QByteArray arithmeticJpegClaimingGigabytes() {
    const QByteArray side = bigEndian16(16000);
    return QByteArray("\xff\xd8", 2) +
           // One quantisation table of ones.
           QByteArray("\xff\xdb\x00\x43\x00", 5) + QByteArray(64, '\x01') +
           // Progressive, arithmetic coding: three components, none subsampled.
           QByteArray("\xff\xca\x00\x11\x08", 5) + side + side +
           QByteArray("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10) +
           // The first scan: the DC coefficients of all three.
           QByteArray("\xff\xda\x00\x0c\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 14) +
           QByteArray(16, '\0') + QByteArray("\xff\xd9", 2);
}

// 81 bytes: an X bitmap of 16000 x 16000 pixels. Its reader tells no size
// before it decodes, and then allocates the whole.
inline QByteArray xbmClaimingGigabytes() {
    return QByteArray("#define i_width 16000\n#define i_height 16000\n"
                      "static char i_bits[] = {\n  0x00, };\n");
}

// A little-endian TIFF of one directory: a picture of `side` x `side` RGB
// pixels in one strip of `strip`, coded with `compression`.
inline QByteArray tiffOfOneStrip(quint32 side, quint16 compression, const QByteArray& strip) {
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const quint32 entries = 9;
    const quint32 directory = 8;
    const quint32 bits = directory + 2 + entries * 12 + 4;
    const quint32 pixels = bits + 6;
    const std::vector<Entry> fields = {
        {256, 4, 1, side},        {257, 4, 1, side}, {258, 3, 3, bits},
        {259, 3, 1, compression}, {262, 3, 1, 2},    {273, 4, 1, pixels},
        {277, 3, 1, 3},           {278, 4, 1, side}, {279, 4, 1, quint32(strip.size())},
    };
    QByteArray out = QByteArray("II*\0", 4) + littleEndian32(directory) + littleEndian16(entries);
    for (const Entry& entry : fields) {
        out += littleEndian16(entry.tag) + littleEndian16(entry.type) + littleEndian32(entry.count);
        out += entry.type == 3 && entry.count == 1
                   ? littleEndian16(quint16(entry.value)) + QByteArray(2, '\0')
                   : littleEndian32(entry.value);
    }
    out += littleEndian32(0) + littleEndian16(8) + littleEndian16(8) + littleEndian16(8);
    return out + strip;
}

// 140 bytes: a PackBits TIFF of 14200 x 14200 pixels, 806 MB, whose strip is
// six runs.
inline QByteArray packBitsTiffClaimingGigabytes() {
    return tiffOfOneStrip(14200, 32773,
                          QByteArray("\x81\x00\x81\x7f\x81\xff\x81\x10\x81\x20\x81\x30", 12));
}

// 154 bytes: a deflate TIFF of 14200 x 14200 pixels whose strip inflates to
// 2401 bytes.
inline QByteArray deflateTiffClaimingGigabytes() {
    return tiffOfOneStrip(14200, 8, qCompress(QByteArray(2401, '\x40'), 9).mid(4));
}

// 121 bytes: an MNG whose header claims one pixel and whose one frame, an embedded PNG,
// claims 32767 x 32767 pixels: 4.3 GB.
inline QByteArray mngWithAFrameClaimingGigabytes() {
    QByteArray header = bigEndian32(1) + bigEndian32(1) + bigEndian32(1) + QByteArray(16, '\0');
    const QByteArray frame =
        bigEndian32(32767) + bigEndian32(32767) + QByteArray("\x08\x06\0\0\0", 5);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", header) + pngChunk("IHDR", frame) +
           pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {}) +
           pngChunk("MEND", {});
}

// 28 bytes: a lossless WebP of 16384 x 16384 pixels, a gigabyte decoded, that
// decodes whole: its five prefix codes have one symbol each, which costs no
// bits, so every pixel is told in none.
inline QByteArray losslessWebpOfNothingClaimingAGigabyte() {
    QByteArray bits;
    const auto put = [&](quint32 value, int count) {
        for (int i = 0; i < count; ++i)
            bits += char((value >> i) & 1);
    };
    put(16383, 14); // width - 1
    put(16383, 14); // height - 1
    put(0, 1);      // no alpha
    put(0, 3);      // version 0
    put(0, 1);      // no transform
    put(0, 1);      // no colour cache
    put(0, 1);      // no meta prefix codes
    // Green, red, blue, alpha and distance: a simple code of one one-bit symbol, 0.
    for (int code = 0; code < 5; ++code)
        put(0b0001, 4);
    QByteArray stream(1, '\x2f');
    for (qsizetype at = 0; at < bits.size(); at += 8) {
        char byte = 0;
        for (qsizetype bit = 0; bit < 8 && at + bit < bits.size(); ++bit)
            byte = char(byte | (bits[at + bit] << bit));
        stream += byte;
    }
    if (stream.size() % 2)
        stream += '\0';
    const QByteArray chunk = "VP8L" + littleEndian32(quint32(stream.size())) + stream;
    return "RIFF" + littleEndian32(quint32(4 + chunk.size())) + "WEBP" + chunk;
}

struct Picture {
    const char* name;
    QByteArray bytes;
    // What the refusal says.
    const char* reason;
};

// Each with a photo's name, whatever its format.
inline std::vector<Picture> all() {
    return {
        {"harbour.png", pngWithTextClaimingGigabytes(), "chunk \"tEXt\" claims"},
        {"screen.gif", gifClaimingAGigabyteScreen(), "16383 x 16383 pixels"},
        {"pixel.gif", gifOfOnePixelOnAGigabyteScreen(), "16383 x 16383 pixels"},
        {"arithmetic.jpg", arithmeticJpegClaimingGigabytes(), "bytes can hold"},
        {"bitmap.jpg", xbmClaimingGigabytes(), "in XBM format"},
        {"packbits.tif", packBitsTiffClaimingGigabytes(), "bytes can hold"},
        {"deflate.tif", deflateTiffClaimingGigabytes(), "bytes can hold"},
        {"frames.png", mngWithAFrameClaimingGigabytes(), "in MNG format"},
        {"blank.webp", losslessWebpOfNothingClaimingAGigabyte(), "bytes can hold"},
    };
}

} // namespace HostilePictures
