/*
 * Wraps one QColorDialog as the shared colour panel. The constructor sets it up as a modeless tool
 * window without buttons, and each method passes straight to the dialog. sharedColorPanel makes
 * the single instance lazily, and a post routine deletes it when the application object goes. That
 * routine also resets the pointer, so sharedColorPanelExists reports false afterwards. Placement
 * goes through WindowPlacement on the dialog's frame.
 */
#include "platform/ui/ColorPanel.h"

#include "platform/ui/WindowPlacement.h"

#include <QColorDialog>
#include <QCoreApplication>

namespace {
// Null until the first sharedColorPanel call, and null again once the post routine has run.
ColorPanel* gSharedPanel = nullptr;
}

ColorPanel::ColorPanel() : _dialog(std::make_unique<QColorDialog>()) {
    _dialog->setObjectName(QStringLiteral("ColorPanel"));
    _dialog->setWindowFlag(Qt::Tool);
    // A panel, not a question: every change counts at once, and closing keeps it.
    _dialog->setOption(QColorDialog::NoButtons);
    _dialog->setModal(false);
    // Its final size and window frame now, so that it can be placed before it is
    // first shown.
    _dialog->ensurePolished();
    _dialog->adjustSize();
    // winId creates the native window now rather than at first show, which the frame geometry
    // needs.
    _dialog->winId();
}

ColorPanel::~ColorPanel() = default;

ColorPanel* ColorPanel::sharedColorPanel() {
    if (!gSharedPanel) {
        gSharedPanel = new ColorPanel;
        // Post routines run while QCoreApplication is being destroyed, so the dialog goes before
        // the application object and the pointer is reset with it.
        qAddPostRoutine([] {
            delete gSharedPanel;
            gSharedPanel = nullptr;
        });
    }
    return gSharedPanel;
}

bool ColorPanel::sharedColorPanelExists() {
    return gSharedPanel != nullptr;
}

void ColorPanel::setShowsAlpha(bool shows) {
    _dialog->setOption(QColorDialog::ShowAlphaChannel, shows);
}

bool ColorPanel::showsAlpha() const {
    return _dialog->testOption(QColorDialog::ShowAlphaChannel);
}

QColor ColorPanel::color() const {
    return _dialog->currentColor();
}

void ColorPanel::setColor(const QColor& color) {
    _dialog->setCurrentColor(color);
}

void ColorPanel::orderFront() {
    _dialog->show();
    _dialog->raise();
}

void ColorPanel::close() {
    _dialog->hide();
}

bool ColorPanel::isVisible() const {
    return _dialog->isVisible();
}

QRect ColorPanel::frame() const {
    return WindowPlacement::frameGeometry(*_dialog);
}

void ColorPanel::setFrameTopLeft(const WindowPlacement::FramePlace& place) {
    WindowPlacement::moveFrameTo(*_dialog, place);
}
