#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/ui/FloatingPalette.h"

#include <QCoreApplication>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QWidget;

// A shared floating palette over one tool window. It remembers whether the user
// wants it (activate sets that, the user closing the window clears it, hiding
// keeps it), goes to its default place the first time it is activated and on
// "ResetAllPalettes", and shows only while it has a document to serve. Its
// default place is its own, in the main screen's visible frame, whatever
// windows stand there; the window is kept within the screen's work area. It
// belongs to the window it serves, so it stays above that window and not
// above other applications, and it hides while the application is not active.
//
// Not so under Wayland, where a palette shown takes the activation (a
// compositor activates every window it maps) and a window's palette would
// take it in the window's place (see showToolWindow): there a palette belongs
// to no window, comes up before a window it serves shows, so that the window
// comes up over it and active, and stays shown while that window is, whatever
// window is main.
//
// The shared palettes live as long as the application object: make them only
// while one exists.
class LUMISK_PLATFORM_EXPORT PaletteController : public FloatingPalette {
public:
    ~PaletteController() override;
    PaletteController(const PaletteController&) = delete;
    PaletteController& operator=(const PaletteController&) = delete;

    void activate() override;
    // The user asks for the palette: activated, and where a compositor
    // raises only the windows it maps, shown anew in front unless active.
    void orderFront();
    void hide() override;
    bool isActivated() const override;
    void resetPosition(const Notification& notification) override;
    // A palette serves the documents of one kind of window. When such a window
    // becomes main, the palette takes its document and comes back if wanted; when
    // it gives that up, the palette lets the document go and hides.
    void mainWindowChanged(const Notification& notification) override;
    void mainWindowResigned(const Notification& notification) override;

    // Closes the window as its close box does.
    void close();
    // Whether the close command ("performClose:", Ctrl+W) and Escape close the
    // window, as they close a panel; off: they pass on to the window it serves.
    void setClosedByKeyboard(bool flag);
    QWidget* window() const;
    // The document of the main window the palette serves, or null.
    const void* followedDocument() const { return _followedDocument; }

    // The defaults key under which the window's frame is kept whenever it
    // moves or is placed, and from which activate places it the first time;
    // empty (the default): not kept.
    void setFrameAutosaveName(const QString& key);
    QString frameAutosaveName() const { return _frameAutosaveName; }

    // The main screen's area without panels, in screen coordinates (y down).
    static QRect mainScreenVisibleFrame();
    // The main screen's whole area: a place given by x alone is from its left edge.
    static QRect mainScreenFrame();

protected:
    PaletteController(const QString& name, const QSize& size);

    // The top-left corner of the window's frame when nothing else places it.
    virtual QPoint defaultOrigin(const QRect& visibleFrame, const QSize& frameSize) const = 0;
    // Whether the kept frame gives the window its size too, not only its place:
    // for a window the user sizes.
    virtual bool keepsFrameSize() const;
    // Whether activate brings the window in front of the application's others.
    virtual bool comesInFront() const;
    // Whether activate gives the window the keys: a window of its own the user
    // asked for. A palette leaves them to the window it serves.
    virtual bool takesKeys() const;
    // Whether activate brings the window up now: while there is a document to serve.
    virtual bool canShow() const;
    // The document of a window of the kind this palette serves; null for any other
    // window. No such windows are known at this level.
    virtual const void* documentOfWindow(const void* window) const;
    // The window is closing: the user no longer wants the palette.
    virtual void windowWillClose();
    // Whether the application's main window now is one the palette serves.
    bool servesMainWindow() const;
    // Follows the windows that become and resign main, under this palette's
    // address as observer; the window main now counts as just become main.
    void observeMainWindows();

    void placeAtDefaultOrigin();
    // Places the window the first time: at its kept frame, else at its default place.
    void placeOnce();
    // Whether the window was last placed at its kept frame, not at its default place.
    bool placedFromKeptFrame() const { return _placedFromKeptFrame; }
    // The frames of the shown windows the palette serves; none where the
    // program cannot see where its windows are.
    QList<QRect> servedWindowFrames() const;
    // Deletes the window now, its fields silenced. A palette whose fields call
    // back into it does this first on its way out, while all of it is there.
    void discardWindow();

    // The one instance of a shared palette, made on first use and deleted as the
    // application object goes away. Palettes make this class a friend.
    template <class T> static T* sharedInstance() {
        static T* instance = nullptr;
        if (!instance) {
            instance = new T;
            qAddPostRoutine([] {
                delete instance;
                instance = nullptr;
            });
        }
        return instance;
    }

private:
    class Window;

    std::unique_ptr<Window> _window;
    bool _activated = false;
    bool _placed = false;
    bool _placedFromKeptFrame = false;
    QString _frameAutosaveName;
    void saveFrame();
    bool placeAtSavedFrame();
    const void* _followedDocument = nullptr;
    QPointer<QWidget> _followedWindow;
    bool _hiddenWithApplication = false;
    void applicationStateChanged(Qt::ApplicationState state);
    // Under Wayland: watches the window served still after it resigned main.
    QPointer<QObject> _kept;
    void keepServing(QWidget& window);
    void windowShowing(QWidget& window);
};
