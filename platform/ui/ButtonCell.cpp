/*
 * Draws a cell's background and picks its title colour from the application palette's selection
 * and window colours.
 */
#include "platform/ui/ButtonCell.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

bool ButtonCell::drawBackgroundWithFrame(QPainter& painter, const QRect& frame, bool on) const {
    if (!_enabled)
        return false;
    if (on)
        painter.fillRect(frame, QApplication::palette().color(QPalette::Highlight));
    return true;
}

QColor ButtonCell::titleColor(bool on) {
    return QApplication::palette().color(on ? QPalette::HighlightedText : QPalette::WindowText);
}
