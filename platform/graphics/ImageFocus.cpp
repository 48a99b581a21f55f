/*
 * Makes an Image the current drawing target. The constructor takes the image's pixels out, or
 * allocates transparent ones from its point size, opens a QPainter on them and pushes a
 * GraphicsContext onto the focus stack. unlockFocus, which the destructor also runs, ends the
 * context and painter in that order and hands the pixels back to the image. Drawing done between
 * the two lands in the image.
 */
#include "platform/graphics/ImageFocus.h"

#include "platform/imaging/RecycledPixels.h"

#include <cmath>

ImageFocus::ImageFocus(Image& image) : _image(image) {
    // Taken out while drawing, so that the painter works in place instead of
    // copying pixels the image would otherwise still share.
    _pixels = image.pixels();
    image.setPixels(QImage());
    const bool hadPixels = !_pixels.isNull();
    Size size = image.size();
    if (!hadPixels) {
        // The point size is rounded up to whole pixels: 10.2 x 3 points gives 11 x 3 pixels. A
        // zero or negative side leaves the image without pixels and unlocked.
        const int w = int(std::ceil(double(size.width)));
        const int h = int(std::ceil(double(size.height)));
        if (w <= 0 || h <= 0)
            return;
        _pixels = RecycledPixels::make(QSize(w, h), QImage::Format_ARGB32_Premultiplied);
        if (_pixels.isNull())
            return;
        _pixels.fill(Qt::transparent);
    } else if (_pixels.format() != QImage::Format_ARGB32_Premultiplied) {
        _pixels.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    _pixels.setDevicePixelRatio(1.0);
    // With no usable point size, the context works in pixel units.
    if (!(size.width > 0) || !(size.height > 0))
        size = {float(_pixels.width()), float(_pixels.height())};
    // If the painter cannot start, any pixels the image had are put back and nothing is focused.
    // unlockFocus then does nothing.
    if (!_painter.begin(&_pixels)) {
        if (hadPixels)
            image.setPixels(std::move(_pixels));
        return;
    }
    _context = std::make_unique<GraphicsContext>(_painter, size, DestinationKind::Image,
                                                 image.isFlipped());
    GraphicsContext::pushFocus(_context.get());
    _locked = true;
}

ImageFocus::~ImageFocus() {
    unlockFocus();
}

void ImageFocus::unlockFocus() {
    if (!_locked)
        return;
    _locked = false;
    // The context was built on _painter, so it is released before the painter ends.
    _context.reset(); // leaves the focus stack with it
    _painter.end();
    // An image that had no point size takes its pixel size here.
    if (_image.size().width <= 0 || _image.size().height <= 0)
        _image.setSize({float(_pixels.width()), float(_pixels.height())});
    _image.setPixels(_pixels);
}
