#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

// An interlaced PNG's pixels come in seven passes over the whole picture:
// the first holds every 8th pixel of every 8th row, and each after it halves
// the step across or down, in turn, so that the first k passes together hold
// every `across`th pixel of every `down`th row, a picture of the whole at
// lower resolution. A smaller picture is made from the fewest first passes
// that give it at least its pixels each way: the last of them a row at a
// time, as it comes, beside the picture of the passes before it, held whole
// as they come before it. Those after it are not read.
namespace PngPasses {

// The steps across and down after the first k passes.
inline constexpr int kAcross[8] = {0, 8, 4, 4, 2, 2, 1, 1};
inline constexpr int kDown[8] = {0, 8, 8, 4, 4, 2, 2, 1};

// Whether the PNG file beginning with these bytes is interlaced: its header,
// first at the door, says so.
inline bool interlaced(const QByteArray& file) {
    return file.size() > 28 && file.startsWith("\x89PNG\r\n\x1a\n") && file[28] == 1;
}

// The picture the first `passes` of a picture of `stored` size make; 0 x 0
// for none.
inline QSize after(QSize stored, int passes) {
    if (passes <= 0)
        return {0, 0};
    return {(stored.width() + kAcross[passes] - 1) / kAcross[passes],
            (stored.height() + kDown[passes] - 1) / kDown[passes]};
}

// How many first passes a picture of `wanted` size needs: all seven for one
// no smaller than the stored on either side.
inline int needed(QSize stored, QSize wanted) {
    int passes = 1;
    while (passes < 7 && (after(stored, passes).width() < wanted.width() ||
                          after(stored, passes).height() < wanted.height()))
        ++passes;
    return passes;
}

// What the passes before the last needed are held in, four bytes a pixel.
inline qint64 heldBytes(QSize stored, QSize wanted) {
    const QSize held = after(stored, needed(stored, wanted) - 1);
    return held.isEmpty() ? 0 : qint64(held.width()) * held.height() * 4;
}

} // namespace PngPasses
