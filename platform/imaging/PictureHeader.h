#pragma once

#include <QSize>
#include <QString>

// What the header of a picture file says, as a reader of ours (TargaPicture,
// BmpPicture) reads it: for that reader, and for the door (DecodeLimit), which
// lets only what the reader takes through.
struct PictureHeader {
    // Why the picture is not read; empty when it is.
    QString refusal;
    QSize size;
    // Where the pixels, or their runs, begin.
    qint64 pixelsAt = 0;
    int bitsPerPixel = 0;
    // Stored in runs, which stand for many pixels in a few bytes.
    bool runs = false;
    bool alpha = false;
};
