/*
 * Attaches one watcher object to a sheet, owned by the sheet as a QObject child and so deleted
 * with it. The watcher filters the sheet's Show and Hide events and, only while the sheet shows,
 * the events of the window the sheet stands on. A Show, or an activation of that window, schedules
 * a zero-delay activation of the sheet. That activation gives way to a later modal sheet on the
 * same window.
 */
#include "platform/ui/SheetKeyboard.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

void SheetKeyboard::keep(QWidget* sheet) {
    // Looks only at direct children, which is where the constructor puts the watcher, so a second
    // call for the same sheet makes nothing.
    if (!sheet || sheet->findChild<SheetKeyboard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new SheetKeyboard(sheet);
}

SheetKeyboard::SheetKeyboard(QWidget* sheet) : QObject(sheet), _sheet(sheet) {
    sheet->installEventFilter(this);
    // A sheet that already shows will send no Show event, so its window is watched from now on;
    // the sheet is not activated here.
    if (sheet->isVisible())
        watchWindow(sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr);
}

void SheetKeyboard::watchWindow(QWidget* window) {
    if (_window == window)
        return;
    // _window is a QPointer, so it is null once the old window is deleted and no filter is removed
    // from a dead object.
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
}

bool SheetKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _sheet) {
        if (event->type() == QEvent::Show) {
            QWidget* window = _sheet->parentWidget() ? _sheet->parentWidget()->window() : nullptr;
            watchWindow(window);
            // The window's own, or another sheet of its that has just closed.
            const QWidget* active = QApplication::activeWindow();
            // A null active window means no window of the program has the focus, so the sheet may
            // take it.
            if (!active || active == window ||
                (active->parentWidget() && active->parentWidget()->window() == window))
                activateSheetLater();
        } else if (event->type() == QEvent::Hide) {
            // Once hidden, the sheet no longer reacts to its window's activation.
            watchWindow(nullptr);
        }
    } else if (watched == _window && event->type() == QEvent::WindowActivate &&
               _sheet->isVisible()) {
        activateSheetLater();
    }
    // Always returns the base answer, so the event is never consumed and the window system still
    // handles it.
    return QObject::eventFilter(watched, event);
}

void SheetKeyboard::activateSheetLater() {
    // With this as the context object, the call is dropped if the watcher, and so the sheet, is
    // gone before the timer fires; the state is checked again since it may have changed meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (!_sheet->isVisible() || _sheet->isActiveWindow())
            return;
        // Of two sheets on one window (a question over a progress sheet), the
        // one shown last has the keyboard.
        const QWidget* front = QApplication::activeModalWidget();
        if (front && front != _sheet && front->isVisible() && front->parentWidget() &&
            front->parentWidget()->window() == _window)
            return;
        _sheet->raise();
        _sheet->activateWindow();
    });
}
