/*
 * Implements the magnifier palette. MagnifierView either shows a small square of a source image,
 * stretched to fill its bounds under crosshairs, or, while it has no image, localized help lines
 * fitted to its size. MagnifierController owns a tool window that refuses the keyboard, sizes it
 * around the view, forwards the image, centre and scale to the view, and posts a notification when
 * the window closes.
 */
#include "photoview/MagnifierController.h"

#include "photoview/ModePaletteWindow.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ToolWindow.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QSizeF>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace {

// Widens an ASCII C string; used for localization keys, object names and notification names.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// The help lines and how far each is moved from the centre, in heights of the
// first line, upwards: three pairs, top, middle and bottom.
struct HelpLine {
    const char* key;
    float lines;
};
constexpr HelpLine kHelpLines[] = {{"REL1", 3},     {"REL2", 2},  {"REL3", 0.5f},
                                   {"REL4", -0.5f}, {"REL5", -2}, {"REL6", -3}};

// Points kept clear at either side of the help.
constexpr qreal kHelpMargin = 4;
// The heights of the first line the help spans, from the top line's top to the
// bottom line's bottom.
constexpr qreal kHelpSpan = 7;

// The application's font, made smaller until the help fits the room: the loupe
// is small, and the desktop's font or a translation may be large.
QFont fittedFont(const QStringList& texts, QSizeF room) {
    QFont font = QApplication::font();
    // At most eight shrinking passes; if the help still does not fit after them, the last,
    // smallest font is returned anyway.
    for (int tries = 0; tries < 8; ++tries) {
        qreal widest = 0;
        const QFontMetricsF metrics(font);
        for (const QString& text : texts)
            widest = std::max(widest, metrics.horizontalAdvance(text));
        // The block's height is the seven line heights the help spans, e.g. 16-point metrics with
        // height 16 give 112.
        const qreal high = kHelpSpan * metrics.height();
        if (widest <= room.width() && high <= room.height())
            break;
        // Advances do not shrink quite in proportion: a little more each try.
        const qreal factor = std::min(room.width() / widest, room.height() / high) * 0.97;
        // pointSizeF() is negative when the font was set in pixels, so that case scales pixelSize
        // instead, never below 1.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        else
            font.setPixelSize(std::max(1, int(font.pixelSize() * factor)));
    }
    return font;
}

} // namespace

// ---------------------------------------------------------------------------
// The view

MagnifierView::MagnifierView(QWidget* parent) : View(parent) {}

void MagnifierView::updateDisplayImageWithCenter(const Image& image, Point center) {
    _srcImage = image;
    _srcCenter = center;
    update();
}

void MagnifierView::drawRect(const Rect&) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    context->setFillColor(Qt::white);
    context->rectFill(bounds());
    if (_srcImage.isNull()) {
        drawHelp();
        return;
    }
    // The scale is the side of the source square in image units, so a smaller value magnifies
    // more: centre (100, 50) with scale 10 samples (95, 45, 10, 10).
    const float s = _displayScale;
    const Rect source{_srcCenter.x - s / 2, _srcCenter.y - s / 2, s, s};
    context->drawImage(_srcImage, bounds(), source, CompositingOperation::SourceAtop, 1);
    // The crosshair path is built once and cached; it stays valid because the controller fixes the
    // view's size.
    makeCrosshairs();
    // Works on a copy so the line widths set below never change the cached path.
    BezierPath lines = *_crosshairs;
    // A wide white stroke under a thin black one keeps the lines visible on both dark and light
    // pixels.
    context->setStrokeColor(Qt::white);
    lines.setLineWidth(2);
    context->strokePath(lines);
    context->setStrokeColor(Qt::black);
    lines.setLineWidth(1);
    context->strokePath(lines);
}

void MagnifierView::makeCrosshairs() {
    if (_crosshairs)
        return;
    const Rect b = bounds();
    BezierPath path;
    path.moveToPoint({b.minX(), b.minY() + b.height() / 2});
    path.lineToPoint({b.minX() + b.width(), b.minY() + b.height() / 2});
    path.moveToPoint({b.minX() + b.width() / 2, b.minY()});
    path.lineToPoint({b.minX() + b.width() / 2, b.minY() + b.height()});
    // The circle is inset a quarter of the bounds on each side, so its diameter is half the view's
    // side.
    path.appendBezierPathWithOvalInRect(insetRect(b, b.width() / 4, b.height() / 4));
    _crosshairs = path;
}

void MagnifierView::drawHelp() {
    // Called only from drawRect, after it has checked that a current context exists.
    GraphicsContext& context = *GraphicsContext::currentContext();
    const Rect b = bounds();
    QStringList texts;
    for (const HelpLine& line : kHelpLines)
        texts.append(localizedString(qs(line.key)));
    // The margin is kept on both sides horizontally; the whole height is available.
    const QFont font = fittedFont(texts, {b.width() - 2 * kHelpMargin, b.height()});
    const QFontMetricsF metrics(font);
    float lineHeight = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const HelpLine& line = kHelpLines[i];
        const QString& text = texts[i];
        const Size size{float(metrics.horizontalAdvance(text)), float(metrics.height())};
        // All lines share one font, so the first line's height serves as the unit for every
        // offset.
        if (lineHeight == 0)
            lineHeight = size.height;
        const Rect centred = UTCenterRectInRect({kZeroPoint, size}, b);
        // Offsets run upward in user space: with height 14, the first line moves 42 up, its top
        // 3.5 heights above the centre and the last line's bottom 3.5 below, the seven heights of
        // kHelpSpan.
        const Rect r = offsetRect(centred, 0, line.lines * lineHeight);
        context.drawWithPainter(r, [&](QPainter& painter) {
            // Text reads downward: turn the upward user space over inside the line.
            painter.translate(r.minX(), r.maxY());
            painter.scale(1, -1);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, 0, r.width(), r.height()), Qt::AlignCenter, text);
        });
    }
}

// ---------------------------------------------------------------------------
// The window

MagnifierController* MagnifierController::sharedMagnifierController() {
    // Created on first use and never destroyed; the function-local static is initialized only
    // once.
    static MagnifierController* shared = new MagnifierController;
    return shared;
}

MagnifierController::MagnifierController()
    : _window(std::make_unique<ModePaletteWindow>(ModePaletteWindow::Keyboard::Refuses,
                                                  [this] { windowWillClose(); })) {
    _window->setObjectName(qs("magnifierWindow"));
    _window->setWindowTitle(localizedString(qs("RED_EYE")));
    _view = new MagnifierView(_window.get());
    _view->setObjectName(qs("magnifiedPixelView"));
    _view->setFixedSize(kViewSide, kViewSide);
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view, 0, Qt::AlignHCenter);
    // The window is as wide as the title needs but never narrower than the view, and exactly as
    // tall as the view.
    _window->setFixedSize(windowWidthForTitle(_window->windowTitle()), kViewSide);
}

int MagnifierController::windowWidthForTitle(const QString& title) {
    // Title bars set their text in bold.
    QFont font = QApplication::font();
    font.setBold(true);
    // Room is added for the title bar's buttons beyond the text's advance.
    return std::max(kViewSide, QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtonsRoom);
}

MagnifierController::~MagnifierController() = default;

QWidget* MagnifierController::window() const {
    return _window.get();
}

void MagnifierController::showWindow(QWidget* owner) {
    showToolWindow(*_window, owner);
}

void MagnifierController::close() {
    _window->hide();
}

bool MagnifierController::isVisible() const {
    return _window->isVisible();
}

void MagnifierController::setOrigin(QPoint frameBottomLeft) {
    _window->moveFrameBottomLeftTo(frameBottomLeft);
}

void MagnifierController::updateDisplayImageWithCenter(const Image& image, Point center) {
    _view->updateDisplayImageWithCenter(image, center);
}

void MagnifierController::setDisplayScale(float scale) {
    _view->setDisplayScale(scale);
}

void MagnifierController::windowWillClose() {
    // The controller itself is the notification's object, so observers can filter on it.
    NotificationCenter::defaultCenter().postNotificationName(qs(kRedEyeMagnifierClosedNofity),
                                                             static_cast<const QObject*>(this));
}
