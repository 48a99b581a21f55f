#include "platform/imaging/GifPicture.h"
#include "platform/imaging/PictureRows.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The signature and the logical screen descriptor.
constexpr qint64 kScreenBytes = 13;
constexpr qint64 kFrameHeaderBytes = 10;
// LZW codes are at most 12 bits wide: the table holds at most 4096 strings.
constexpr int kMostCodeBits = 12;
constexpr int kTableSize = 1 << kMostCodeBits;
// The decode looks whether to stop after this many pixels.
constexpr qint64 kPixelsBetweenLooks = 1 << 16;
// A transparent pixel, and the canvas the frame leaves uncovered.
constexpr QRgb kTransparent = 0;

quint32 u8(QByteArrayView bytes, qint64 at) {
    return quint8(bytes[at]);
}

quint32 le16(QByteArrayView bytes, qint64 at) {
    return u8(bytes, at) | u8(bytes, at + 1) << 8;
}

QString cutShort(const char* what) {
    return QStringLiteral("its %1 runs past the end of its file").arg(QLatin1String(what));
}

// Everything the blocks up to the first frame's codes say.
struct Layout {
    PictureHeader header;
    // The frame's place on the canvas and its size, as its descriptor gives them.
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool interlaced = false;
    // The frame's colour table, local or global: where, and of how many colours.
    qint64 tableAt = 0;
    int colours = 0;
    // The index of its transparent colour; -1 for none.
    int transparent = -1;
    // The LZW minimum code size, and where the sub-blocks of the codes begin.
    int codeSize = 0;
    qint64 codesAt = 0;

    // The part of the frame on the canvas.
    int shownWidth() const { return int(std::clamp<qint64>(header.size.width() - left, 0, width)); }
    int shownHeight() const {
        return int(std::clamp<qint64>(header.size.height() - top, 0, height));
    }
};

// Where the data sub-blocks from `at` end, past their terminator; -1 when one
// runs past the end of the bytes.
qint64 pastSubBlocks(QByteArrayView bytes, qint64 at) {
    while (at < bytes.size()) {
        const qint64 length = u8(bytes, at);
        if (at + 1 + length > bytes.size())
            return -1;
        at += 1 + length;
        if (length == 0)
            return at;
    }
    return -1;
}

Layout layoutOf(QByteArrayView bytes) {
    Layout layout;
    const auto refused = [&layout](QString why) {
        layout.header.refusal = std::move(why);
        return layout;
    };
    if (bytes.size() < kScreenBytes)
        return refused(QStringLiteral("it ends inside its header"));
    if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a"))
        return refused(QStringLiteral("it is no GIF"));
    const qint64 screenWidth = le16(bytes, 6);
    const qint64 screenHeight = le16(bytes, 8);
    const quint32 screenFlags = u8(bytes, 10);
    qint64 at = kScreenBytes;
    if (screenFlags & 0x80) {
        layout.tableAt = at;
        layout.colours = 2 << (screenFlags & 7);
        at += 3 * qint64(layout.colours);
        if (at > bytes.size())
            return refused(cutShort("colour table"));
    }
    // A graphic control extension tells of the frame after it.
    for (;;) {
        if (at >= bytes.size())
            return refused(QStringLiteral("it ends before its first frame"));
        const quint32 block = u8(bytes, at);
        if (block == 0x2C)
            break;
        if (block == 0x3B)
            return refused(QStringLiteral("it ends before its first frame"));
        // Stray bytes between blocks are passed over, as other readers pass them.
        if (block != 0x21) {
            ++at;
            continue;
        }
        if (at + 2 > bytes.size())
            return refused(cutShort("extension"));
        if (u8(bytes, at + 1) == 0xF9 && at + 7 <= bytes.size() && u8(bytes, at + 2) >= 4)
            layout.transparent = (u8(bytes, at + 3) & 1) ? int(u8(bytes, at + 6)) : -1;
        at = pastSubBlocks(bytes, at + 2);
        if (at < 0)
            return refused(cutShort("extension"));
    }
    if (at + kFrameHeaderBytes > bytes.size())
        return refused(cutShort("frame's header"));
    layout.left = le16(bytes, at + 1);
    layout.top = le16(bytes, at + 3);
    layout.width = le16(bytes, at + 5);
    layout.height = le16(bytes, at + 7);
    const quint32 frameFlags = u8(bytes, at + 9);
    layout.interlaced = frameFlags & 0x40;
    at += kFrameHeaderBytes;
    PictureHeader& header = layout.header;
    // A screen that claims no size takes the frame's reach, as other readers take it.
    header.size = QSize(int(screenWidth > 0 ? screenWidth : layout.left + layout.width),
                        int(screenHeight > 0 ? screenHeight : layout.top + layout.height));
    if (frameFlags & 0x80) {
        layout.tableAt = at;
        layout.colours = 2 << (frameFlags & 7);
        at += 3 * qint64(layout.colours);
        if (at > bytes.size())
            return refused(cutShort("frame's colour table"));
    }
    if (layout.width == 0 || layout.height == 0)
        return refused(QStringLiteral("its first frame claims %1 x %2 pixels")
                           .arg(layout.width)
                           .arg(layout.height));
    if (layout.colours == 0)
        return refused(QStringLiteral("it has no colour table for its colour indexes"));
    if (at >= bytes.size())
        return refused(cutShort("frame's data"));
    layout.codeSize = int(u8(bytes, at));
    // Indexes of up to 8 bits, their codes a bit wider at first.
    if (layout.codeSize < 1 || layout.codeSize > 8)
        return refused(QStringLiteral("its codes begin at %1 bits, where GIF's begin at 2 to 9")
                           .arg(layout.codeSize + 1));
    layout.codesAt = at + 1;

    header.pixelsAt = layout.codesAt;
    header.bitsPerPixel = 8;
    header.runs = true;
    const bool covers = layout.left == 0 && layout.top == 0 &&
                        layout.shownWidth() == header.size.width() &&
                        layout.shownHeight() == header.size.height();
    header.alpha = layout.transparent >= 0 || !covers;
    return layout;
}

// The frame's codes, read from its data sub-blocks, least significant bit
// first; they end at the blocks' terminator or the end of the bytes.
class Codes {
public:
    Codes(QByteArrayView bytes, qint64 at) : _bytes(bytes), _at(at) {}
    // The next code of `width` bits; -1 once they end.
    int next(int width) {
        while (_count < width) {
            if (_left == 0) {
                if (_at >= _bytes.size() || u8(_bytes, _at) == 0)
                    return -1;
                _left = u8(_bytes, _at++);
            }
            if (_at >= _bytes.size())
                return -1;
            _bits |= u8(_bytes, _at++) << _count;
            _count += 8;
            --_left;
        }
        const int code = int(_bits & ((1u << width) - 1));
        _bits >>= width;
        _count -= width;
        return code;
    }

private:
    const QByteArrayView _bytes;
    qint64 _at;
    // Bytes left in the sub-block being read.
    quint32 _left = 0;
    quint32 _bits = 0;
    int _count = 0;
};

// The frame's rows, in the order of its file: top to bottom, or in the four
// passes of an interlaced frame.
class FrameRows {
public:
    FrameRows(qint64 height, bool interlaced) : _height(height), _interlaced(interlaced) {}
    // The frame row the file's row being given stands for; -1 past the last.
    qint64 row() const { return _pass < 4 ? _row : -1; }
    void next() {
        static constexpr qint64 kStart[] = {0, 4, 2, 1};
        static constexpr qint64 kStep[] = {8, 8, 4, 2};
        if (!_interlaced) {
            _pass = ++_row < _height ? 0 : 4;
            return;
        }
        _row += kStep[_pass];
        while (_row >= _height && ++_pass < 4)
            _row = kStart[_pass];
    }

private:
    const qint64 _height;
    const bool _interlaced;
    int _pass = 0;
    qint64 _row = 0;
};

} // namespace

namespace GifPicture {

PictureHeader header(QByteArrayView bytes) {
    return layoutOf(bytes).header;
}

QImage read(QByteArrayView bytes, QString* why, QSize wanted, std::function<bool()> stopped) {
    const auto failed = [why](QString reason) {
        if (why)
            *why = std::move(reason);
        return QImage();
    };
    const Layout layout = layoutOf(bytes);
    const PictureHeader& head = layout.header;
    if (!head.refusal.isEmpty())
        return failed(head.refusal);
    std::vector<QRgb> table(size_t(layout.colours));
    for (size_t i = 0; i < table.size(); ++i) {
        const qint64 at = layout.tableAt + 3 * qint64(i);
        table[i] = qRgb(int(u8(bytes, at)), int(u8(bytes, at + 1)), int(u8(bytes, at + 2)));
    }
    // The transparent colour may lie past the table: its pixels are no damage.
    table.resize(256, kTransparent);
    if (layout.transparent >= 0)
        table[size_t(layout.transparent)] = kTransparent;

    PictureRows rows({head.size, head.alpha, true, false, kTransparent}, wanted, stopped);
    if (rows.isNull())
        return failed(rows.nullWhy());
    const int shownWidth = layout.shownWidth();
    const int shownHeight = layout.shownHeight();
    // A frame row's indexes as its codes give them, and, of an interlaced
    // frame, those of its rows on the canvas until every pass is given.
    std::vector<uchar> row;
    std::vector<uchar> passes;
    try {
        row.resize(size_t(layout.width));
        if (layout.interlaced)
            passes.resize(size_t(shownWidth) * size_t(shownHeight));
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("its frame of %1 x %2 pixels does not fit in memory")
                          .arg(layout.width)
                          .arg(layout.height));
    }
    // Canvas rows above the frame, then the frame's rows as they come.
    for (qint64 y = 0; y < std::min<qint64>(layout.top, head.size.height()); ++y)
        rows.endRow();
    const auto giveRow = [&](const uchar* indexes) {
        if (shownWidth > 0) {
            rows.skip(layout.left);
            for (int x = 0; x < shownWidth; ++x)
                rows.put(table[indexes[x]]);
        }
        rows.endRow();
    };

    const int clear = 1 << layout.codeSize;
    const int end = clear + 1;
    std::vector<quint16> prefix(kTableSize);
    std::vector<uchar> suffix(kTableSize);
    // A string's indexes, last first: a string is at most as long as the table.
    std::vector<uchar> string(kTableSize + 1);
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uchar(i);
    Codes codes(bytes, layout.codesAt);
    FrameRows frameRows(layout.height, layout.interlaced);
    int width = layout.codeSize + 1;
    int next = clear + 2;
    int previous = -1;
    qint64 column = 0;
    qint64 untilLook = kPixelsBetweenLooks;
    const QString pastTable = QStringLiteral("an LZW code lies past its table");
    while (frameRows.row() >= 0) {
        const int code = codes.next(width);
        if (code < 0 || code == end)
            return failed(QStringLiteral("its frame's codes end before its last pixel"));
        if (code == clear) {
            width = layout.codeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code > next || (code == next && previous < 0))
            return failed(pastTable);
        // The string, last index first; one code past the table's strings
        // stands for the previous string and its own first index.
        qint64 length = code == next ? 1 : 0;
        for (int at = code == next ? previous : code;; at = prefix[size_t(at)]) {
            string[size_t(length++)] = suffix[size_t(at)];
            if (at < clear)
                break;
        }
        const uchar first = string[size_t(length - 1)];
        if (code == next)
            string[0] = first;
        if (previous >= 0 && next < kTableSize) {
            prefix[size_t(next)] = quint16(previous);
            suffix[size_t(next)] = first;
            if (++next == 1 << width && width < kMostCodeBits)
                ++width;
        }
        previous = code;
        // Indexes past the frame's last pixel are passed over.
        for (qint64 i = length - 1; i >= 0 && frameRows.row() >= 0; --i) {
            const int index = string[size_t(i)];
            if (index >= layout.colours && index != layout.transparent)
                return failed(QStringLiteral("a colour index lies outside its colour table"));
            row[size_t(column)] = uchar(index);
            if (++column < layout.width)
                continue;
            column = 0;
            const qint64 y = frameRows.row();
            if (layout.interlaced && y < shownHeight)
                std::copy_n(row.begin(), shownWidth, passes.begin() + qsizetype(y) * shownWidth);
            else if (!layout.interlaced && y < shownHeight)
                giveRow(row.data());
            frameRows.next();
            if ((untilLook -= layout.width) <= 0) {
                untilLook = kPixelsBetweenLooks;
                if (stopped && stopped())
                    return {};
            }
        }
    }
    if (layout.interlaced)
        for (int y = 0; y < shownHeight; ++y)
            giveRow(passes.data() + qsizetype(y) * shownWidth);
    return std::move(rows).finish();
}

} // namespace GifPicture
