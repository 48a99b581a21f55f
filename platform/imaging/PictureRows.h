#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QImage>
#include <QSize>
#include <functional>
#include <vector>

// The pixels of a picture as a reader of ours decodes them (TargaPicture,
// BmpPicture): in the file's order, row after row, each from its first column
// on, made into the picture wanted as they come. At the picture's own size
// they are written in place. For a smaller size each pixel made is the mean of
// the stored pixels it covers, by area (alpha premultiplied), summed as the
// rows come: a picture far larger than its file, as runs make them, is never
// held whole for a thumbnail.
//
// A cursor stands in the row being given; every pixel given lies between it
// and the row's end, and the rows end with the picture's. A write that would
// pass either writes nothing and answers false: the reader's file is damaged.
//
// The picture's memory comes from RecycledPixels::make: a decode on a job's
// thread takes it out of the job's budget, and one handed a picture of the
// size and format it makes (RecycledPixels::Offer) decodes straight into it.
class LUMISK_PLATFORM_EXPORT PictureRows {
public:
    struct Layout {
        QSize stored;
        bool alpha = false;
        // The file's first row is the picture's top, else its bottom.
        bool topFirst = false;
        // The file's rows run from the right, else from the left.
        bool rightToLeft = false;
        // The colour of the pixels the file leaves out (runs can).
        QRgb missing = 0;
    };

    // The picture at `wanted` size, or at the stored one when `wanted` is
    // empty or larger on either side (the caller scales up). `stopped`, when
    // given, is asked at each row's end whether to stop there (the decode's
    // job is cancelled, its time is up): every row counts as given then, and
    // the picture is null.
    PictureRows(const Layout& layout, QSize wanted, std::function<bool()> stopped = {});

    // The picture could not be allocated.
    bool isNull() const { return _picture.isNull(); }
    // Why, when it is null.
    QString nullWhy() const;

    // The row being given, counted in the file's order, and the cursor's column.
    int row() const { return _row; }
    int column() const { return _column; }
    // Pixels left to give in the row; 0 once every row is given.
    qint64 left() const { return atEnd() ? 0 : qint64(_width) - _column; }
    bool atEnd() const { return _row >= _height; }

    bool put(QRgb colour) {
        if (_column >= _width || atEnd())
            return false;
        if (_line)
            _line[_column] = colour;
        else
            add(colour, 1);
        ++_column;
        return true;
    }
    // `count` pixels of one colour from the cursor on.
    bool fill(QRgb colour, qint64 count);
    // Where the row being given goes whole, for a decoder that makes rows:
    // the stored width's pixels, in the file's order, are written there
    // before endRow() (at the picture's own size, into the picture's own
    // row). Null once every row is given.
    QRgb* wholeRow();
    // Passes over `count` pixels, which take the missing colour.
    bool skip(qint64 count) { return fill(_missing, count); }
    // Ends the row, the rest of it missing, and moves to the next; false once
    // every row is given.
    bool endRow();
    // The picture, its rows not given missing; null when stopped.
    QImage finish() &&;
    // Whether it was stopped.
    bool wasStopped() const { return _wasStopped; }

private:
    void allocate(QSize wanted);
    void startRow();
    // Adds `count` pixels of one colour at the cursor to the sums of the
    // columns they cover.
    void add(QRgb colour, qint64 count);
    // Adds a whole row of the stored width to the sums.
    void addRow(const QRgb* row);
    void emitMadeRow();

    const int _width;
    const int _height;
    const bool _topFirst;
    const bool _rightToLeft;
    const bool _alpha;
    const QRgb _missing;
    const std::function<bool()> _stopped;
    bool _wasStopped = false;
    QImage _picture;
    int _row = 0;
    int _column = 0;
    // The picture's line the row is written to, at its own size; null when
    // scaled.
    QRgb* _line = nullptr;

    // Scaled: a stored column spans as many units across as the made picture
    // has columns, a made column as many as the stored picture has, so that
    // both rows span the same units; likewise down. The sums of the row being
    // given, four channels a made column, and of the two made rows it may
    // fall in.
    std::vector<quint32> _across;
    std::vector<quint64> _down[2];
    // Where the cursor stands in units, and the made column it falls in.
    qint64 _unitsAcross = 0;
    int _madeColumn = 0;
    int _madeRow = 0;
    // Scaled, a row given whole: its pixels, whether it is being given, and
    // for each made column, the end of the stored pixels wholly within it
    // and the units of the next one that fall in it.
    std::vector<QRgb> _wholeRow;
    bool _givingWholeRow = false;
    std::vector<int> _wholeEnd;
    std::vector<quint32> _partUnits;
};
