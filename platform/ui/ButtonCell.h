#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/graphics/Image.h"

#include <QColor>
#include <QString>

class QPainter;
class QRect;

// One cell of a grid of buttons: its title, its picture, whether it can be
// chosen and the tag that tells it from its neighbours. Cells are values, each
// a copy of the grid's prototype; the grid draws them in its own coordinates.
class LUMISK_PLATFORM_EXPORT ButtonCell {
public:
    QString title() const { return _title; }
    void setTitle(const QString& title) { _title = title; }
    // Null until there is a picture.
    const Image& image() const { return _image; }
    void setImage(const Image& image) { _image = image; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool flag) { _enabled = flag; }
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    // The title's colour on an "on" cell's fill or beside it.
    static QColor titleColor(bool on);

protected:
    // The first step of drawing a cell: false for a disabled cell, which draws
    // nothing at all; an "on" cell is filled in the selection colour.
    bool drawBackgroundWithFrame(QPainter& painter, const QRect& frame, bool on) const;

private:
    QString _title;
    Image _image;
    bool _enabled = false;
    int _tag = 0;
};
