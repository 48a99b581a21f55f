/*
 * Takes the pixels a decoder gives in file order, by cursor, run or whole row, and builds the
 * wanted picture as they come, so no full-size copy is needed for a smaller size. At the stored
 * size each row is written straight into the picture's scan line and reversed at its end when rows
 * run right to left. When scaled, add or addRow sums each row into per-column channel totals.
 * endRow splits those totals between the two made rows the stored row can overlap, and emitMadeRow
 * averages a made row once every stored row under it has arrived. finish() ends any rows still
 * ungiven, filling them with the missing colour.
 */
#include "platform/imaging/PictureRows.h"

#include "platform/foundation/Vectorised.h"
#include "platform/imaging/RecycledPixels.h"

#include <algorithm>
#include <new>

namespace {

// No side is longer: the sums of a scaled row stay within 32 bits (255 x
// this), those of a made pixel far within 64.
constexpr int kMostSide = 1 << 24;

// The sums of the channels of opaque pixels, added to the totals. Summed in
// locals: totals that may lie in the row itself would keep the loop scalar.
VECTORISED void sumOpaque(const QRgb* row, int count, quint32& red, quint32& green, quint32& blue) {
    quint32 r = 0;
    quint32 g = 0;
    quint32 b = 0;
    for (int x = 0; x < count; ++x) {
        const QRgb pixel = row[x];
        r += (pixel >> 16) & 0xFF;
        g += (pixel >> 8) & 0xFF;
        b += pixel & 0xFF;
    }
    // The totals are touched once per call, after the loop, so the loop works only on locals.
    red += r;
    green += g;
    blue += b;
}

// True only for a strictly smaller picture on at least one side: for a stored 100 x 50, a wanted
// 100 x 50 or 120 x 40 gives false, and the pixels are written in place at 100 x 50.
bool scales(QSize stored, QSize wanted) {
    return !wanted.isEmpty() && wanted.width() <= stored.width() &&
           wanted.height() <= stored.height() && wanted != stored;
}

} // namespace

PictureRows::PictureRows(const Layout& layout, QSize wanted, std::function<bool()> stopped)
    : _width(layout.stored.width()), _height(layout.stored.height()), _topFirst(layout.topFirst),
      _rightToLeft(layout.rightToLeft), _alpha(layout.alpha),
      _missing(layout.alpha ? layout.missing : layout.missing | 0xFF000000u),
      _stopped(std::move(stopped)) {
    // A failed allocation leaves _picture null; the constructor then marks every row given, so
    // each write answers false.
    allocate(wanted);
    // Nothing is given to a picture that is not there.
    if (isNull())
        _row = _height;
    startRow();
}

void PictureRows::allocate(QSize wanted) {
    const QSize stored(_width, _height);
    // A side past kMostSide could overflow the 32-bit column sums, so no picture is made.
    if (stored.isEmpty() || _width > kMostSide || _height > kMostSide)
        return;
    const QImage::Format format = _alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (!scales(stored, wanted)) {
        _picture = RecycledPixels::make(stored, format);
        return;
    }
    // Four sums per made column; if they cannot be allocated, the picture stays null rather than
    // half-made.
    try {
        const size_t sums = size_t(wanted.width()) * 4;
        _across.assign(sums, 0);
        _down[0].assign(sums, 0);
        _down[1].assign(sums, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Sums are taken of premultiplied pixels, so the made picture is premultiplied; finish
    // converts it back to ARGB32.
    _picture = RecycledPixels::make(wanted, _alpha ? QImage::Format_ARGB32_Premultiplied : format);
}

QString PictureRows::nullWhy() const {
    return QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
        .arg(_width)
        .arg(_height);
}

void PictureRows::startRow() {
    _column = 0;
    // Rows of a bottom-first file go from the last scan line up.
    if (_across.empty() && !atEnd())
        _line = reinterpret_cast<QRgb*>(_picture.scanLine(_topFirst ? _row : _height - 1 - _row));
}

bool PictureRows::fill(QRgb colour, qint64 count) {
    // A count past the row's end writes nothing: the file claims more pixels than the row holds.
    if (count < 0 || count > left())
        return false;
    if (_line)
        std::fill_n(_line + _column, count, colour);
    else if (count > 0)
        add(colour, count);
    _column += int(count);
    return true;
}

void PictureRows::add(QRgb colour, qint64 count) {
    if (_alpha)
        colour = qPremultiply(colour);
    const quint32 channels[4] = {quint32(qRed(colour)), quint32(qGreen(colour)),
                                 quint32(qBlue(colour)), quint32(qAlpha(colour))};
    const qint64 madeWidth = _picture.width();
    // For a stored width of 3 made into 2, each stored pixel spans 2 units and each made column
    // spans 3: the second pixel covers units 2 to 4, giving 1 unit to column 0 and 1 to column 1.
    qint64 from = _unitsAcross;
    const qint64 to = from + count * madeWidth;
    while (from < to) {
        const qint64 columnEnd = qint64(_madeColumn + 1) * _width;
        const qint64 until = std::min(to, columnEnd);
        const quint32 units = quint32(until - from);
        quint32* sums = &_across[size_t(_madeColumn) * 4];
        for (int c = 0; c < 4; ++c)
            sums[c] += channels[c] * units;
        from = until;
        if (from == columnEnd)
            ++_madeColumn;
    }
    _unitsAcross = to;
}

QRgb* PictureRows::wholeRow() {
    if (atEnd())
        return nullptr;
    _column = _width;
    if (_line)
        return _line;
    if (_wholeRow.empty()) {
        try {
            _wholeRow.resize(size_t(_width));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // A stored pixel spans no more units than a made column: it falls in
        // one, or in two side by side.
        const qint64 madeWidth = _picture.width();
        _wholeEnd.resize(size_t(madeWidth));
        _partUnits.resize(size_t(madeWidth));
        for (qint64 j = 0; j < madeWidth; ++j) {
            const qint64 end = (j + 1) * _width;
            // For a stored width of 3 made into 2: column 0 ends at unit 3, wholly holds pixel 0
            // and takes 1 unit of pixel 1; column 1 wholly holds pixel 2 and takes no part of
            // another pixel.
            _wholeEnd[size_t(j)] = int(end / madeWidth);
            _partUnits[size_t(j)] = quint32(end % madeWidth);
        }
    }
    _givingWholeRow = true;
    return _wholeRow.data();
}

void PictureRows::addRow(const QRgb* row) {
    const int madeWidth = _picture.width();
    const quint32 unitsEach = quint32(madeWidth);
    // The units of the pixel that fell partly in the made column before.
    quint32 carried[4] = {};
    int x = 0;
    for (int j = 0; j < madeWidth; ++j) {
        const int end = _wholeEnd[size_t(j)];
        quint32 red = 0;
        quint32 green = 0;
        quint32 blue = 0;
        quint32 alpha = 0;
        if (_alpha) {
            for (; x < end; ++x) {
                const QRgb pixel = qPremultiply(row[x]);
                red += qRed(pixel);
                green += qGreen(pixel);
                blue += qBlue(pixel);
                alpha += qAlpha(pixel);
            }
        } else if (x < end) {
            sumOpaque(row + x, end - x, red, green, blue);
            alpha = quint32(end - x) * 255;
            x = end;
        }
        quint32* sums = &_across[size_t(j) * 4];
        // Each made column adds the units of the split pixel carried over from the column before,
        // so every unit counts exactly once.
        sums[0] += red * unitsEach + carried[0];
        sums[1] += green * unitsEach + carried[1];
        sums[2] += blue * unitsEach + carried[2];
        sums[3] += alpha * unitsEach + carried[3];
        const quint32 part = _partUnits[size_t(j)];
        // The split pixel gives `part` units here and the rest to the next column.
        if (part > 0 && x < _width) {
            const QRgb pixel = _alpha ? qPremultiply(row[x]) : row[x] | 0xFF000000u;
            const quint32 channels[4] = {quint32(qRed(pixel)), quint32(qGreen(pixel)),
                                         quint32(qBlue(pixel)), quint32(qAlpha(pixel))};
            for (int c = 0; c < 4; ++c) {
                sums[c] += channels[c] * part;
                carried[c] = channels[c] * (unitsEach - part);
            }
            ++x;
        } else {
            std::fill_n(carried, 4, 0);
        }
    }
}

bool PictureRows::endRow() {
    if (atEnd())
        return false;
    // A stop is checked only at a row's end. It marks every row given, so later writes fail and
    // finish returns null.
    if (_stopped && _stopped()) {
        _wasStopped = true;
        _row = _height;
        _line = nullptr;
        return false;
    }
    // Pads a row given short with the missing colour; a whole row has already moved the cursor to
    // its end.
    fill(_missing, left());
    if (_givingWholeRow) {
        addRow(_wholeRow.data());
        _givingWholeRow = false;
    }
    if (_line) {
        if (_rightToLeft)
            std::reverse(_line, _line + _width);
    } else {
        const qint64 madeHeight = _picture.height();
        // With stored height 3 made into 2, each stored row spans 2 units and each made row spans
        // 3: stored row 1 covers units 2 to 4, so 1 unit goes to made row 0 (here) and 1 to made
        // row 1 (below).
        const qint64 from = qint64(_row) * madeHeight;
        const qint64 to = from + madeHeight;
        const qint64 rowEnd = qint64(_madeRow + 1) * _height;
        const quint64 here = quint64(std::min(to, rowEnd) - from);
        const quint64 below = quint64(to - std::min(to, rowEnd));
        for (size_t i = 0; i < _across.size(); ++i) {
            _down[0][i] += _across[i] * here;
            _down[1][i] += _across[i] * below;
        }
        std::fill(_across.begin(), _across.end(), 0);
        _unitsAcross = 0;
        _madeColumn = 0;
        if (to >= rowEnd)
            emitMadeRow();
    }
    ++_row;
    startRow();
    return true;
}

void PictureRows::emitMadeRow() {
    const int madeWidth = _picture.width();
    const int madeHeight = _picture.height();
    auto* line = reinterpret_cast<QRgb*>(
        _picture.scanLine(_topFirst ? _madeRow : madeHeight - 1 - _madeRow));
    const quint64 whole = quint64(_width) * quint64(_height);
    // The sums are weighted by stored width across and stored height down, so dividing by their
    // product, rounded to nearest, gives the area mean.
    const auto mean = [&](quint64 sum) { return int((sum + whole / 2) / whole); };
    for (int j = 0; j < madeWidth; ++j) {
        const quint64* sums = &_down[0][size_t(j) * 4];
        line[_rightToLeft ? madeWidth - 1 - j : j] =
            qRgba(mean(sums[0]), mean(sums[1]), mean(sums[2]), _alpha ? mean(sums[3]) : 255);
    }
    // The part already summed for the next made row becomes the current one.
    std::swap(_down[0], _down[1]);
    std::fill(_down[1].begin(), _down[1].end(), 0);
    ++_madeRow;
}

QImage PictureRows::finish() && {
    if (isNull())
        return {};
    // Rows never given are ended here and filled with the missing colour, and a stop is still
    // checked at each row.
    while (endRow()) {
    }
    if (_wasStopped)
        return {};
    if (_picture.format() == QImage::Format_ARGB32_Premultiplied)
        _picture.convertTo(QImage::Format_ARGB32);
    return std::move(_picture);
}
