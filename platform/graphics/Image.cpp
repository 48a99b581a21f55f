/*
 * Builds Image values from raw pixels, from pixels rendered at a resolution, or from file bytes
 * decoded by PictureReader. The size in points is kept apart from the pixel size, so scaleX and
 * scaleY can report pixels per point. Drawing goes through the current GraphicsContext.
 */
#include "platform/graphics/Image.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/PictureReader.h"

#include <QColorSpace>

Image::Image(QImage pixels)
    : _pixels(std::move(pixels)), _size{float(_pixels.width()), float(_pixels.height())} {}

Image::Image(QImage pixels, Size sizeInPoints) : _pixels(std::move(pixels)), _size(sizeInPoints) {}

// Pixel width over point width; a zero or negative point width gives 1. Example: 300 pixels over
// 72 points gives about 4.17.
double Image::scaleX() const {
    return _size.width > 0 ? _pixels.width() / double(_size.width) : 1.0;
}

double Image::scaleY() const {
    return _size.height > 0 ? _pixels.height() / double(_size.height) : 1.0;
}

// The pixels are compared last, so they are only compared once size, flip and profile already
// agree.
bool operator==(const Image& a, const Image& b) {
    return a._size == b._size && a._flipped == b._flipped && a._iccProfile == b._iccProfile &&
           a._pixels == b._pixels;
}

Image Image::fromQImage(QImage pixels, double pixelsPerPoint) {
    // A zero or negative resolution falls back to one pixel per point. Example: 600 x 300 pixels
    // at 300/72 pixels per point gives 144 x 72 points.
    const double scale = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
    const Size size{float(pixels.width() / scale), float(pixels.height() / scale)};
    return Image(std::move(pixels), size);
}

// Callers that can name the bytes ask the picture reader itself.
Image Image::fromFileData(const QByteArray& data) {
    if (data.isEmpty())
        return {};
    // The description handed to PictureReader names only the byte count.
    return PictureReader(QStringLiteral("a picture of %1 bytes").arg(data.size()), data).image();
}

QImage Image::toQImage(QImage::Format format) const {
    // When the format already matches, the stored QImage is returned without a conversion.
    return _pixels.format() == format ? _pixels : _pixels.convertToFormat(format);
}

void Image::drawInRectFromRectOperationFraction(const Rect& destination, const Rect& source,
                                                CompositingOperation op, float fraction) const {
    // With no current context, nothing is drawn and no error is reported.
    if (GraphicsContext* context = GraphicsContext::currentContext())
        context->drawImage(*this, destination, source, op, fraction);
}
