#pragma once

#include "platform/ui/ButtonCell.h"

#include <QRect>
#include <QString>
#include <QVariantMap>

class QPainter;

// One photo of the iPhoto album selector's grid: its thumbnail in an 80 x 80
// area centred in the top of the cell and its caption on one line below. Drawn
// in the grid's coordinates, y downward. A disabled cell (one after the last
// photo) draws nothing. Its tag is its position in the grid counted from 1; its
// image is the thumbnail, null until it is read.
class VQIPhotoButtonCell : public ButtonCell {
public:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 112;
    // The margin on either side of the picture and of the caption.
    static constexpr int kInset = 8;
    // The caption's band at the bottom of the cell.
    static constexpr int kTitleBand = 16;

    // The image file of the photo shown; "" for none.
    QString filePath() const { return _filePath; }
    void setFilePath(const QString& path) { _filePath = path; }
    // The photo whose thumbnail the cell shows once it is read.
    const QVariantMap& thumbnailSource() const { return _thumbnailSource; }
    void setThumbnailSource(const QVariantMap& photo) { _thumbnailSource = photo; }
    bool thumbnailRequested() const { return _thumbnailRequested; }
    void setThumbnailRequested(bool flag) { _thumbnailRequested = flag; }

    // The area the picture is fitted into.
    static QRect imageAreaOfFrame(const QRect& frame);
    // Where a picture of that size is drawn in the frame: enlarged or reduced to
    // fit the picture area, centred above the caption band.
    static QRectF imageRectInFrame(const QSizeF& imageSize, const QRect& frame);
    static QRect titleRectOfFrame(const QRect& frame);

    // An "on" cell is filled in the selection colour first.
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame, bool on) const;

private:
    QString _filePath = QStringLiteral("");
    QVariantMap _thumbnailSource;
    bool _thumbnailRequested = false;
};
