/*
 * Turns drawing calls in user space (points, origin at the bottom left unless flipped) into
 * QPainter calls on a device. The constructor fixes _deviceFromBase, which maps the page size onto
 * the painter's area, and deviceTransform() puts the graphics state's transform in front of it.
 * Each drawing operation works out device bounds and a paint function and hands them to draw(),
 * which sets the painter's world transform, renders any shadow through a shared or owned
 * ShadowRenderer, then composites with the chosen operation. Saving and restoring the state pairs
 * with painter save and restore when active, and a thread-local focus stack names the current
 * context; an inactive context keeps state but draws nothing.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Shading.h"
#include "platform/graphics/ShadowRenderer.h"

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Contexts given focus on this thread, the current one last; a context's destructor removes all of
// its entries so none is left dangling.
thread_local std::vector<GraphicsContext*> focusStack;

// Screen shadows are made at the display's pixel ratio; printer shadows at
// no more than this many pixels per point, which is sharper than a blur needs.
constexpr double kPrinterShadowPixelsPerPoint = 300.0 / 72.0;

// The square root of the area scale: a transform scaling x by 2 and y by 8 has determinant 16 and
// gives 4, used for blur radii and pixels per point.
double linearScale(const QTransform& t) {
    return std::sqrt(std::abs(t.determinant()));
}

} // namespace

GraphicsContext::GraphicsContext(QPainter& painter, Size size, DestinationKind kind, bool flipped,
                                 const QRectF& area)
    : _painter(painter), _size(size), _kind(kind), _flipped(flipped),
      _active(painter.isActive() && painter.device()) {
    QRectF a = area;
    // A null area falls back to the whole device; a page of 612 by 792 points on an area of 1224
    // by 1584 pixels gives sx = sy = 2.
    if (a.isNull() && painter.device())
        a = QRectF(0, 0, painter.device()->width(), painter.device()->height());
    const double sx = size.width > 0 ? a.width() / size.width : 1.0;
    const double sy = size.height > 0 ? a.height() / size.height : 1.0;
    // Only image destinations flip in the base transform; otherwise base y 0 maps to the area's
    // bottom, and a flip is put in the state transform below.
    const bool baseFlipped = flipped && kind == DestinationKind::Image;
    const QTransform baseToArea = baseFlipped ? QTransform(sx, 0, 0, sy, a.x(), a.y())
                                              : QTransform(sx, 0, 0, -sy, a.x(), a.bottom());
    // This save pairs with the last restore in the destructor; the painter's world transform as
    // given is folded in, because draw() later replaces it.
    if (_active) {
        _painter.save();
        _painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                QPainter::TextAntialiasing);
        _deviceFromBase = baseToArea * _painter.worldTransform();
    } else {
        _deviceFromBase = baseToArea;
    }
    // The y' = height - y flip sits in the state transform, so user y 0 reaches base y = height
    // and then device y = a.bottom() - sy * height, the area's top.
    if (flipped && !baseFlipped) {
        _state.transform.translateXByYBy(0, size.height);
        _state.transform.scaleXByYBy(1, -1);
    }
}

GraphicsContext::~GraphicsContext() {
    std::erase(focusStack, this);
    if (!_active)
        return;
    // One restore for each saveGraphicsState left unbalanced, then the constructor's, leaving the
    // painter as it was handed in.
    for (size_t i = 0; i < _saved.size(); ++i)
        _painter.restore();
    _painter.restore();
}

GraphicsContext* GraphicsContext::currentContext() {
    return focusStack.empty() ? nullptr : focusStack.back();
}

void GraphicsContext::pushFocus(GraphicsContext* context) {
    if (context)
        focusStack.push_back(context);
}

void GraphicsContext::popFocus() {
    if (!focusStack.empty())
        focusStack.pop_back();
}

GraphicsContext::Focus::Focus(GraphicsContext& context) : _context(&context) {
    pushFocus(_context);
}

GraphicsContext::Focus::~Focus() {
    // Removes only the last entry for this context, so nested Focus objects on one context unwind
    // in order; std::next(it).base() is the forward iterator to that same element.
    const auto it = std::find(focusStack.rbegin(), focusStack.rend(), _context);
    if (it != focusStack.rend())
        focusStack.erase(std::next(it).base());
}

void GraphicsContext::saveGraphicsState() {
    // A painter save rides along with the state so clip paths set on the painter are undone
    // together with it.
    _saved.push_back(_state);
    if (_active)
        _painter.save();
}

void GraphicsContext::restoreGraphicsState() {
    // An unbalanced restore is ignored, so the painter is never restored more often than it was
    // saved.
    if (_saved.empty())
        return;
    _state = _saved.back();
    _saved.pop_back();
    if (_active)
        _painter.restore();
}

void GraphicsContext::concat(const AffineTransform& transform) {
    _state.transform.prependTransform(transform);
}

QTransform GraphicsContext::deviceTransform() const {
    // User space to base through the state transform, then base to device; QTransform products
    // apply the left factor first.
    return _state.transform.toQTransform() * _deviceFromBase;
}

void GraphicsContext::setColor(const QColor& color) {
    _state.fillColor = color;
    _state.strokeColor = color;
}

QRectF GraphicsContext::deviceBounds(const QRectF& userRect) const {
    // Normalized so rectangles with negative sizes still bound correctly; mapRect answers the
    // axis-aligned box of a rotated rectangle.
    return deviceTransform().mapRect(userRect.normalized());
}

double GraphicsContext::shadowRasterScale() const {
    switch (_kind) {
    case DestinationKind::Screen:
        return _painter.device() ? _painter.device()->devicePixelRatioF() : 1.0;
    case DestinationKind::Printer: {
        // A 600 dpi printer gives about 8.33 pixels per point, above the 4.17 limit, so the shadow
        // is rasterised at scale 0.5, that is 300 dpi; images always use 1.
        const double perPoint = linearScale(_deviceFromBase);
        return perPoint > kPrinterShadowPixelsPerPoint ? kPrinterShadowPixelsPerPoint / perPoint
                                                       : 1.0;
    }
    case DestinationKind::Image:
        break;
    }
    return 1.0;
}

void GraphicsContext::draw(const QRectF& deviceBounds, CompositingOperation op,
                           const std::function<void(QPainter&)>& paint, const QByteArray& shadowKey,
                           const QPointF& shadowKeyOrigin) {
    if (!_active)
        return;
    // Paint functions draw in user coordinates through this world transform.
    _painter.setWorldTransform(deviceTransform());
    if (_state.shadow && _state.shadow->color.alpha() > 0) {
        const ShadowValue& s = *_state.shadow;
        // The offset goes through the base transform only, without its translation, so it ignores
        // the state transform and turns upward y into downward device y when the base is not
        // flipped.
        const QPointF offset = _deviceFromBase.map(QPointF(s.offset.width, s.offset.height)) -
                               _deviceFromBase.map(QPointF(0, 0));
        // A shared renderer is preferred; otherwise one is created on first use and kept for later
        // shadows.
        ShadowRenderer* renderer = _sharedShadowRenderer;
        if (!renderer) {
            if (!_shadowRenderer)
                _shadowRenderer = std::make_unique<ShadowRenderer>();
            renderer = _shadowRenderer.get();
        }
        const ShadowRenderer::Shadow device{offset, s.blurRadius * linearScale(_deviceFromBase),
                                            s.color, shadowRasterScale()};
        renderer->render(_painter, deviceBounds.adjusted(-1, -1, 1, 1), device, paint, shadowKey,
                         shadowKeyOrigin);
    }
    // Bounds grow by a pixel on each side to cover antialiased edges.
    Compositing::draw(_painter, op, deviceBounds.adjusted(-1, -1, 1, 1), paint);
}

namespace {

// Names a drawing for the shadow cache, only when a shadow will be drawn.
template <typename... Parts> QByteArray shadowKeyOf(bool shadowed, const Parts&... parts) {
    // An empty key when there is no shadow, so nothing is serialised; the fold expression streams
    // each part in turn.
    QByteArray key;
    if (shadowed) {
        QDataStream out(&key, QIODevice::WriteOnly);
        (out << ... << parts);
    }
    return key;
}

} // namespace

void GraphicsContext::fillPath(const BezierPath& path) {
    const QPainterPath qpath = path.toQPainterPath();
    const QColor color = _state.fillColor;
    // The key holds the path moved to its own origin, so the same shape at another place can reuse
    // a cached shadow, with the top left passed as that origin.
    draw(
        deviceBounds(qpath.controlPointRect()), _state.operation,
        [&qpath, color](QPainter& p) { p.fillPath(qpath, color); },
        shadowKeyOf(_state.shadow.has_value(), QByteArray("fill"),
                    qpath.translated(-qpath.controlPointRect().topLeft()), color),
        qpath.controlPointRect().topLeft());
}

void GraphicsContext::strokePath(const BezierPath& path) {
    const QPainterPath qpath = path.toQPainterPath();
    const QPen pen = path.qPen(QBrush(_state.strokeColor));
    const double width = std::max(0.0f, path.lineWidth());
    // A stroke reaches past the control points by half its width, a miter join by up to half the
    // width times the limit: width 4 with limit 10 gives 20, a round or bevel join 3.
    const double reach = path.lineJoinStyle() == LineJoinStyle::Miter
                             ? width / 2 * std::max(1.5, double(path.miterLimit()))
                             : width * 0.75;
    const QRectF user = qpath.controlPointRect().adjusted(-reach, -reach, reach, reach);
    draw(
        deviceBounds(user).adjusted(-1, -1, 1, 1), _state.operation,
        [&qpath, &pen](QPainter& p) { p.strokePath(qpath, pen); },
        shadowKeyOf(_state.shadow.has_value(), QByteArray("stroke"),
                    qpath.translated(-qpath.controlPointRect().topLeft()), pen),
        qpath.controlPointRect().topLeft());
}

void GraphicsContext::addClip(const BezierPath& path) {
    if (!_active)
        return;
    _painter.setWorldTransform(deviceTransform());
    // The clip lives in the painter's state, so restoreGraphicsState removes it; this intersects
    // with the current clip, setClip replaces it.
    _painter.setClipPath(path.toQPainterPath(), Qt::IntersectClip);
}

void GraphicsContext::setClip(const BezierPath& path) {
    if (!_active)
        return;
    _painter.setWorldTransform(deviceTransform());
    _painter.setClipPath(path.toQPainterPath(), Qt::ReplaceClip);
}

void GraphicsContext::rectFill(const Rect& rect) {
    // Copy replaces the covered pixels instead of blending over them.
    rectFillUsingOperation(rect, CompositingOperation::Copy);
}

void GraphicsContext::rectFillUsingOperation(const Rect& rect, CompositingOperation op) {
    const QRectF r = rect.toQRectF().normalized();
    const QColor color = _state.fillColor;
    draw(
        deviceBounds(r), op, [r, color](QPainter& p) { p.fillRect(r, color); },
        shadowKeyOf(_state.shadow.has_value(), QByteArray("rect"), r.size(), color), r.topLeft());
}

void GraphicsContext::frameRect(const Rect& rect, float width) {
    BezierPath frame = BezierPath::bezierPathWithRect(rect);
    // The outer and inset rectangles filled even-odd leave only a band of the given width.
    frame.appendBezierPathWithRect(insetRect(rect, width, width));
    frame.setWindingRule(WindingRule::EvenOdd);
    fillPath(frame);
}

void GraphicsContext::rectClip(const Rect& rect) {
    addClip(BezierPath::bezierPathWithRect(rect));
}

namespace {

// Only these operations fold the fraction into painter opacity; the rest get a pre-faded copy.
bool scalesAlphaByOpacity(CompositingOperation op) {
    return op == CompositingOperation::SourceOver || op == CompositingOperation::Highlight;
}

QImage withScaledAlpha(const QImage& source, const QRect& part, float fraction) {
    // Premultiplied, so all four channels scale by one factor f in 0 to 256.
    QImage out = source.copy(part).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const quint32 f = quint32(std::lround(fraction * 256.0f));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const quint32 p = line[x];
            // Two channels per multiply, each in a 16-bit lane that cannot overflow since 255 *
            // 256 fits. With f = 128, 0xff804020 becomes 0x7f402010.
            const quint32 rb = (((p & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
            const quint32 ag = (((p >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
            line[x] = rb | ag;
        }
    }
    return out;
}

// The whole-pixel offset by which `toDevice` moves the part of a picture, when
// it moves it without scaling, or so nearly that resampling could not show the
// difference (1/256 of a pixel at the far corner): drawn at that offset the
// pixels are copied rather than resampled, which is both exact and fast.
std::optional<QPoint> wholePixelOffset(const QTransform& toDevice, const QRectF& part) {
    // Rejects rotation, shear, projection, mirroring and parts not on whole pixels.
    if (toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) || !(toDevice.m22() > 0) ||
        QRectF(part.toRect()) != part)
        return std::nullopt;
    const QPointF moved = toDevice.map(part.topLeft()) - part.topLeft();
    const QPointF farMoved = toDevice.map(part.bottomRight()) - part.bottomRight();
    const QPoint offset(qRound(moved.x()), qRound(moved.y()));
    constexpr double kUnseen = 1.0 / 256;
    // Both corners must land within 1/256 pixel of the rounded offset; a scale of 1.0001 moves the
    // far corner of a 1000-pixel part by 0.1 and is refused.
    for (const QPointF& m : {moved, farMoved})
        if (!(std::abs(m.x() - offset.x()) < kUnseen && std::abs(m.y() - offset.y()) < kUnseen))
            return std::nullopt;
    return offset;
}

// Qt resamples pictures in 8-bit RGBA order a pixel at a time through a
// conversion, at about half the speed of its own 32-bit order. A part drawn
// whole onto at least half as many pixels as it has is converted once
// beforehand, with the same result; a part made much smaller (a photo on the
// screen) costs less to resample as it is.
bool resamplesFasterConverted(const QImage& picture, const QRectF& part, const QRectF& drawnOn,
                              const QPaintDevice* device) {
    // Drawing a 4000 by 3000 part onto 800 by 600 gives 960,000 against 12,000,000, so no
    // conversion.
    return picture.format() == QImage::Format_RGBX8888 && device &&
           QRectF(-1, -1, device->width() + 2, device->height() + 2).contains(drawnOn) &&
           2 * drawnOn.width() * drawnOn.height() >= part.width() * part.height();
}

} // namespace

void GraphicsContext::drawImage(const Image& image, const Rect& destination, const Rect& source,
                                CompositingOperation op, float fraction) {
    if (!_active || image.isNull() || destination.width() == 0 || destination.height() == 0)
        return;
    // NaN counts as fully transparent.
    fraction = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
    const QImage& pixels = image.pixels();
    const double pw = pixels.width(), ph = pixels.height();
    const double w = image.size().width > 0 ? image.size().width : pw;
    const double h = image.size().height > 0 ? image.size().height : ph;
    QRectF part(0, 0, pw, ph);
    if (!(source == kZeroRect)) {
        if (source.isEmpty())
            return;
        // Source is in image points with the origin at the bottom left; a 100-point image of 200
        // pixels with source y 0 to 50 picks pixel rows 100 to 200.
        const double kx = pw / w, ky = ph / h;
        part = QRectF(source.minX() * kx, (h - source.maxY()) * ky, source.width() * kx,
                      source.height() * ky) &
               QRectF(0, 0, pw, ph);
        if (part.isEmpty())
            return;
    }
    // Pixel coordinates of the part to user space.
    const double sx = destination.width() / part.width();
    const double sy = destination.height() / part.height();
    // Unflipped, pixel rows going down move down from destination.maxY.
    const QTransform toUser = image.isFlipped()
                                  ? QTransform(sx, 0, 0, sy, destination.minX() - part.x() * sx,
                                               destination.minY() - part.y() * sy)
                                  : QTransform(sx, 0, 0, -sy, destination.minX() - part.x() * sx,
                                               destination.maxY() + part.y() * sy);

    QImage drawn = pixels;
    QRectF drawnPart = part;
    qreal opacity = 1.0;
    if (fraction < 1.0f) {
        if (scalesAlphaByOpacity(op)) {
            opacity = fraction;
        } else {
            // The fraction scales the source before the operation, so an
            // operation that replaces or masks sees the faded source.
            const QRect whole = part.toAlignedRect();
            drawn = withScaledAlpha(pixels, whole, fraction);
            drawnPart = part.translated(-whole.topLeft());
        }
    }
    // Shifts back by the copy's origin so the copy lands where the part would.
    const QTransform placement =
        QTransform::fromTranslate(part.x() - drawnPart.x(), part.y() - drawnPart.y()) * toUser;
    auto paint = [&](QPainter& p) {
        const QTransform world = p.worldTransform();
        const qreal previousOpacity = p.opacity();
        QTransform toDevice = placement * world;
        QImage picture = drawn;
        QRectF picturePart = drawnPart;
        // With a view transform on, the world transform alone does not give device pixels, so both
        // shortcuts are skipped.
        const bool viewed = p.viewTransformEnabled();
        const std::optional<QPoint> offset =
            viewed ? std::nullopt : wholePixelOffset(toDevice, drawnPart);
        if (offset) {
            toDevice = QTransform::fromTranslate(offset->x(), offset->y());
        } else if (!viewed && resamplesFasterConverted(drawn, drawnPart,
                                                       toDevice.mapRect(drawnPart), p.device())) {
            const QRect whole = drawnPart.toAlignedRect() & drawn.rect();
            // Wraps drawn's bytes from the top-left pixel of whole (4 bytes a pixel, same row
            // stride) without copying, then converts into a new image.
            const QImage converted =
                QImage(drawn.constScanLine(whole.top()) + qsizetype(whole.left()) * 4,
                       whole.width(), whole.height(), drawn.bytesPerLine(), drawn.format())
                    .convertToFormat(QImage::Format_RGB32);
            if (!converted.isNull()) {
                picture = converted;
                picturePart = drawnPart.translated(-whole.topLeft());
                // The converted image starts at whole's origin, so the transform first moves it
                // there.
                toDevice = QTransform::fromTranslate(whole.left(), whole.top()) * toDevice;
            }
        }
        // Opacity and world transform are put back afterwards so draw() sees the painter as it
        // left it.
        p.setWorldTransform(toDevice);
        p.setOpacity(previousOpacity * opacity);
        p.drawImage(picturePart, picture, picturePart);
        p.setOpacity(previousOpacity);
        p.setWorldTransform(world);
    };
    draw(
        deviceBounds(destination.toQRectF()), op, paint,
        shadowKeyOf(_state.shadow.has_value(), QByteArray("image"), drawn.cacheKey(), drawnPart,
                    placement * QTransform::fromTranslate(-destination.minX(), -destination.minY()),
                    opacity),
        QPointF(destination.minX(), destination.minY()));
}

void GraphicsContext::drawShading(const Shading& shading) {
    if (!_active || !_painter.device())
        return;
    const QTransform toDevice = deviceTransform();
    // A degenerate transform has no inverse to map the area back, so nothing is drawn.
    if (!toDevice.isInvertible())
        return;
    QRectF area(0, 0, _painter.device()->width(), _painter.device()->height());
    if (_painter.hasClipping()) {
        // clipBoundingRect is in the current world transform's coordinates; resetting it gives
        // device coordinates.
        _painter.setWorldTransform(QTransform());
        area &= _painter.clipBoundingRect();
    }
    if (area.isEmpty())
        return;
    QPainterPath userArea;
    // The visible device area mapped back to user space, so under the device transform the fill
    // covers exactly that area.
    userArea.addPolygon(toDevice.inverted().map(QPolygonF(area)));
    userArea.closeSubpath();
    const QBrush brush = shading.brush();
    draw(area, _state.operation, [&](QPainter& p) { p.fillPath(userArea, brush); });
}

void GraphicsContext::drawWithPainter(const Rect& userBounds,
                                      const std::function<void(QPainter&)>& paint) {
    draw(deviceBounds(userBounds.toQRectF()), _state.operation, [&paint](QPainter& p) {
        // Save and restore keep whatever the callback changes on the painter from leaking into the
        // context.
        p.save();
        paint(p);
        p.restore();
    });
}
