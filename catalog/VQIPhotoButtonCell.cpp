/*
 * Lays out and paints one cell of the photo grid. The frame is split into a picture area above a
 * caption band. The picture is fitted into a box kInset in from each side and one band's height in
 * from top and bottom, then centred in the picture area. The caption is drawn on one elided line
 * in the band.
 */
#include "catalog/VQIPhotoButtonCell.h"

#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kTitleSize = 11;

} // namespace

QRect VQIPhotoButtonCell::imageAreaOfFrame(const QRect& frame) {
    return {frame.x(), frame.y(), frame.width(), frame.height() - kTitleBand};
}

QRectF VQIPhotoButtonCell::imageRectInFrame(const QSizeF& imageSize, const QRect& frame) {
    // For the 96 x 112 cell this box is 80 x 80; a picture fitted to, say, 80 x 60 lands at (8,
    // 18) from the frame's corner, centred in the 96 x 96 area.
    const Size fit{float(frame.width() - 2 * kInset), float(frame.height() - 2 * kTitleBand)};
    const Size scaled =
        UTScaleSizeToFit2({float(imageSize.width()), float(imageSize.height())}, fit);
    const Rect area = Rect::fromQRectF(QRectF(imageAreaOfFrame(frame)));
    return UTCenterRectInRect({0, 0, scaled.width, scaled.height}, area).toQRectF();
}

QRect VQIPhotoButtonCell::titleRectOfFrame(const QRect& frame) {
    return {frame.x() + kInset, frame.y() + frame.height() - kTitleBand, frame.width() - 2 * kInset,
            kTitleBand};
}

void VQIPhotoButtonCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame,
                                               bool on) const {
    // When the background step answers false, neither picture nor caption is drawn.
    if (!drawBackgroundWithFrame(painter, frame, on))
        return;
    const Image& picture = image();
    // A thumbnail not yet read is null, so only the caption shows until it arrives.
    if (!picture.isNull() && !picture.pixelSize().isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(imageRectInFrame(QSizeF(picture.pixelSize()), frame), picture.pixels());
        painter.restore();
    }
    // Sized in the grid's own units, as the cell is, so that the caption fits its band.
    QFont font = QApplication::font();
    font.setPixelSize(kTitleSize);
    painter.setFont(font);
    painter.setPen(titleColor(on));
    const QRect band = titleRectOfFrame(frame);
    // One line; a caption too long for it ends in an ellipsis.
    const QString shown = QFontMetrics(font).elidedText(title(), Qt::ElideRight, band.width());
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, shown);
}
