#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// A sheet takes the keyboard when it shows, and keeps it while it stands on its
// window. The window it blocks can still be handed the focus from outside, and
// keys typed there go nowhere: the window manager gives the focus back to the
// window under a sheet that closed, and when the next sheet shows just then,
// that focus can come after the new sheet's own. So whenever the blocked window
// becomes active, the sheet asks for the focus again. A sheet also asks for it
// as it shows, while its window or no window of the program has it (a sheet
// that comes while the user works in another window leaves that one be). Of
// sheets stacked on one window, the last shown keeps the keyboard.
class LUMISK_PLATFORM_EXPORT SheetKeyboard : public QObject {
    Q_OBJECT

public:
    // Watches the sheet for as long as it lives; more calls change nothing.
    static void keep(QWidget* sheet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SheetKeyboard(QWidget* sheet);
    void watchWindow(QWidget* window);
    // From the event loop: the window system's own handling of the event
    // that brought us here comes first.
    void activateSheetLater();

    QWidget* _sheet;
    // The window the sheet stands on, while the sheet shows.
    QPointer<QWidget> _window;
};
