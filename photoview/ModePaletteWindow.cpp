/*
 * A tool window for the photo palettes that shows without taking activation and, when built to
 * refuse the keyboard, takes no focus either; each move and each close is passed on to the
 * optional callback given at construction.
 */
#include "photoview/ModePaletteWindow.h"

#include "platform/ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QMoveEvent>

ModePaletteWindow::ModePaletteWindow(Keyboard keyboard, std::function<void()> closedByUser,
                                     std::function<void()> moved)
    : QWidget(nullptr,
              keyboard == Keyboard::Refuses ? Qt::Tool | Qt::WindowDoesNotAcceptFocus : Qt::Tool),
      _closedByUser(std::move(closedByUser)), _moved(std::move(moved)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (keyboard == Keyboard::Refuses)
        setFocusPolicy(Qt::NoFocus);
}

void ModePaletteWindow::moveFrameBottomLeftTo(QPoint frameBottomLeft) {
    WindowPlacement::moveFrameTo(*this, [frameBottomLeft](const QSize& frame) {
        // Qt's y grows downward: a bottom-left of (100, 500) and a 150-high frame put the top-left
        // at (100, 350).
        return QPoint(frameBottomLeft.x(), frameBottomLeft.y() - frame.height());
    });
}

void ModePaletteWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (_moved)
        _moved();
}

void ModePaletteWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (_closedByUser)
        _closedByUser();
}
