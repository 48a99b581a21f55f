/*
 * Creates offscreen buffers as shared pointers, only where the pixels exactly cover the bounds;
 * both factories answer null otherwise.
 */
#include "utilities/GWorld.h"

#include "platform/imaging/RecycledPixels.h"

std::shared_ptr<GWorld> GWorld::make(const QDRect& bounds, QImage::Format format) {
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return nullptr;
    QImage pixels = RecycledPixels::make(QSize(bounds.width(), bounds.height()), format);
    if (pixels.isNull())
        return nullptr;
    // Plain new, since make_shared cannot reach the private constructor.
    return std::shared_ptr<GWorld>(new GWorld(bounds, std::move(pixels)));
}

std::shared_ptr<GWorld> GWorld::adopt(const QDRect& bounds, QImage pixels) {
    if (pixels.isNull() || pixels.width() != bounds.width() || pixels.height() != bounds.height())
        return nullptr;
    return std::shared_ptr<GWorld>(new GWorld(bounds, std::move(pixels)));
}
