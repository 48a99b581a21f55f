#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/imaging/PictureHeader.h"

#include <QByteArrayView>
#include <QImage>
#include <functional>

// GIF pictures, read here rather than by Qt's reader, which stretches a first
// frame smaller than its canvas over it in the background colour, leaves the
// rest of the canvas as it found it without one, and makes up pixels for
// codes past its table and indexes past its colour table. The first frame is
// read, placed where it stands on the canvas (the logical screen, or the
// frame's reach where the screen claims no size), clipped to it; the canvas
// it leaves uncovered is transparent, as are its pixels of the transparent
// colour its graphic control extension names. Interlaced frames are read.
// Damage: codes past the LZW table, colour indexes past the frame's colour
// table (where they are not its transparent colour), codes that end before
// the frame's last pixel; codes past it are passed over, as other readers
// pass them.
namespace GifPicture {

// What the file's header and its first frame's descriptor say: the canvas,
// where the frame's codes begin, whether the picture has alpha. Its colour
// tables and the blocks before the frame's codes are checked to lie within
// `bytes`. A header refused once the frame's descriptor is read still tells
// the canvas.
LUMISK_PLATFORM_EXPORT PictureHeader header(QByteArrayView bytes);
// The first frame on its canvas, 32-bit (ARGB32 where it has alpha, else
// RGB32), at `wanted` size where that is smaller (see PictureRows), else at
// its own; null, with why in *why, when its header is refused or its codes are
// damaged, or when `stopped` answers true (looked at every few rows).
LUMISK_PLATFORM_EXPORT QImage read(QByteArrayView bytes, QString* why = nullptr,
                                   QSize wanted = QSize(), std::function<bool()> stopped = {});

} // namespace GifPicture
