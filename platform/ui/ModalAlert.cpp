/*
 * Routes every modal alert, open or save panel and program dialog either to an installed responder
 * or to a Qt widget. It does so at once for run, runPanel and runDialog, or as a sheet that
 * returns at once and hands its answer to a callback from the event loop. The three responders
 * live in globals behind one mutex; each entry point copies its responder under the lock and calls
 * it after releasing it. beginSheet, beginPanelSheet and the pointer form of beginDialogSheet
 * count their sheets per window through attached(), which wraps the caller's callback so the count
 * drops and the end-of-sheet notification is posted around it. Alert panels share setUpAlert for
 * icon, text and lettered buttons, and file panels share setUpFileDialog and the remembered last
 * folder.
 */
#include "platform/ui/ModalAlert.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/SheetKeyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <mutex>

namespace ModalAlert {

namespace {

// The alert panels that sheets show, so that their message can be replaced.
const QString kSheetPanelName = QStringLiteral("alertSheet");
// Longer lines of a text from outside are cut: a panel grows with its text.
constexpr qsizetype kLongestShownLine = 160;

// One lock serves all three responders: setters swap under it and readers copy under it, so no
// responder is ever called with the lock held and a responder may install another.
std::mutex gResponderMutex;
Responder gResponder;
DialogResponder gDialogResponder;
PanelResponder gPanelResponder;
// Counts every beep() call, with or without a widget application; atomic, so counting needs no
// lock.
std::atomic<int> gBeeps = 0;

// Any value the switch does not return for, Warning included, ends at the final return as a
// warning icon.
QMessageBox::Icon iconFor(Style style) {
    switch (style) {
    case Style::Informational:
        return QMessageBox::Information;
    case Style::Critical:
        return QMessageBox::Critical;
    case Style::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// Messages mark line breaks with a carriage return, as the platform's alert
// texts do; a message box wants new lines.
QString displayText(QString text) {
    // The pair is replaced first so it becomes one break: "a\r\nb" gives "a\nb", whereas replacing
    // lone carriage returns first would give "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Without a widget application, or off the main thread, no panel can be shown:
// the request is logged instead.
bool canShowPanels(const QString& what) {
    QCoreApplication* app = QCoreApplication::instance();
    // A QCoreApplication alone is not enough; widgets need a QApplication, and only on the thread
    // the application object lives in.
    if (qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread())
        return true;
    qWarning("%s", qPrintable(what));
    return false;
}

// The buttons a panel was given, kept so the clicked one can be mapped back to a Return; buttons
// the request left out stay null.
struct AlertButtons {
    QPushButton* defaultButton = nullptr;
    QPushButton* alternateButton = nullptr;
    QPushButton* otherButton = nullptr;

    int answer(const QAbstractButton* clicked) const {
        // A panel ended without any clicked button answers DefaultReturn, the same as its default
        // button.
        if (clicked == defaultButton || !clicked)
            return DefaultReturn;
        return clicked == alternateButton ? AlternateReturn : OtherReturn;
    }
};

// A button's title with a letter of its own, chosen in the order the buttons
// are added, so that the default button gets first pick. Requests keep their
// titles plain: responders and logs see them as the user reads them.
QString buttonTitle(const QString& title, QString& taken) {
    // Escaping first makes any "&" in a plain title show as itself; then a letter not in `taken`
    // is marked. With "Save", "Cancel", "Don't Save": "&Save" takes s, "&Cancel" takes c, "&Don't
    // Save" takes d.
    const QString marked = Mnemonics::withMnemonic(Mnemonics::escaped(title), taken);
    // When no letter was free, withMnemonic returns the text unmarked, mnemonic() is null and
    // `taken` stays as it was.
    if (const QChar letter = Mnemonics::mnemonic(marked); !letter.isNull())
        taken.append(letter);
    return marked;
}

AlertButtons setUpAlert(QMessageBox& panel, const Request& request) {
    panel.setIcon(iconFor(request.style));
    panel.setWindowTitle(request.title);
    panel.setText(displayText(request.message));
    AlertButtons buttons;
    QString taken;
    // The default button is always added; withDefaultButton has already given it a title when the
    // request had none.
    buttons.defaultButton =
        panel.addButton(buttonTitle(request.defaultButton, taken), QMessageBox::AcceptRole);
    if (!request.alternateButton.isEmpty())
        buttons.alternateButton =
            panel.addButton(buttonTitle(request.alternateButton, taken), QMessageBox::RejectRole);
    if (!request.otherButton.isEmpty())
        buttons.otherButton =
            panel.addButton(buttonTitle(request.otherButton, taken), QMessageBox::ActionRole);
    panel.setDefaultButton(buttons.defaultButton);
    // Escape takes the choice that commits to least: the other button ("Remind Me
    // Later"), else the alternate one, else the default that only dismisses.
    panel.setEscapeButton(buttons.otherButton       ? buttons.otherButton
                          : buttons.alternateButton ? buttons.alternateButton
                                                    : buttons.defaultButton);
    return buttons;
}

// Blocks in exec() on a stack panel parented to the active window; the answer is read before the
// panel goes out of scope.
int runAlertPanel(const Request& request) {
    QMessageBox panel(QApplication::activeWindow());
    const AlertButtons buttons = setUpAlert(panel, request);
    panel.exec();
    return buttons.answer(panel.clickedButton());
}

// The folder the last accepted panel was in: the next one that names none
// starts there, as the user expects, not in the program's working folder.
QString& lastPanelFolder() {
    // Process-wide and empty until a file panel is first accepted; only panels that passed
    // canShowPanels reach it, so it is used on the main thread alone.
    static QString folder;
    return folder;
}

// Order of choice: the request's folder; else the remembered one if it still exists as a folder;
// else Documents if it exists; else the home folder.
QString startFolder(const PanelRequest& request) {
    if (!request.directory.isEmpty())
        return request.directory;
    if (!lastPanelFolder().isEmpty() && QFileInfo(lastPanelFolder()).isDir())
        return lastPanelFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolder(const QFileDialog& dialog, int result) {
    // A cancelled panel leaves the remembered folder as it was.
    if (result == QDialog::Accepted)
        lastPanelFolder() = dialog.directory().absolutePath();
}

void setUpFileDialog(QFileDialog& dialog, const PanelRequest& request) {
    dialog.setWindowTitle(request.title);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setDirectory(startFolder(request));
    // All extensions become one filter: {"txt", "md"} gives "*.txt *.md".
    if (!request.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : request.extensions)
            patterns << QStringLiteral("*.") + extension;
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (request.kind == PanelRequest::Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The first extension is the suffix QFileDialog adds to a typed name that has none, so
        // "notes" is saved as "notes.txt".
        if (!request.extensions.isEmpty())
            dialog.setDefaultSuffix(request.extensions.first());
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
        // Choosing folders replaces the file mode set just before, so multipleSelection has no
        // effect then.
        if (request.chooseDirectories) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
        }
    }
    if (request.accessory) {
        // Only the panel drawn by Qt itself takes extra controls.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The accessory becomes a child of the dialog on a new row spanning every column; runPanel
        // and beginPanelSheet take it back out afterwards so the dialog's deletion does not delete
        // it.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(request.accessory, grid->rowCount(), 0, 1, grid->columnCount());
        request.accessory->show();
    }
}

Request withDefaultButton(Request request) {
    // Uses Qt's own translation of its standard button; responders receive the request with this
    // title filled in.
    if (request.defaultButton.isEmpty())
        request.defaultButton = QCoreApplication::translate("QPlatformTheme", "OK");
    return request;
}

Responder currentResponder() {
    // Returns a copy so the caller can call it after the lock is released.
    std::lock_guard lock(gResponderMutex);
    return gResponder;
}

PanelResponder currentPanelResponder() {
    std::lock_guard lock(gResponderMutex);
    return gPanelResponder;
}

// Runs `done` from the event loop; dropped when the application is gone.
void later(std::function<void()> done) {
    // Queued on the application object, so `done` runs on its thread from the event loop, after
    // the caller has returned.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
}

// Sheets not ended yet, by window (main thread only, as sheets are). A window
// that goes with its sheet still open takes its count along: another window
// made at the same address must not find itself held by a sheet it never had.
struct OpenSheets {
    // Sheets begun on the window whose wrapped callback has not run yet.
    int count = 0;
    // The destroyed connection that drops the entry; it is disconnected when the last sheet ends,
    // so the entry goes with its last sheet or with its window, whichever comes first.
    QMetaObject::Connection gone;
};

QHash<const QWidget*, OpenSheets>& openSheets() {
    static QHash<const QWidget*, OpenSheets> sheets;
    return sheets;
}

// Counts the sheet as attached to its window until the answer is handed on.
template <class... Args>
std::function<void(Args...)> attached(QWidget* window, std::function<void(Args...)> done) {
    // Without a window nothing is counted and no end notification is posted; `done` is used
    // unchanged.
    if (!window)
        return done;
    OpenSheets& open = openSheets()[window];
    // Only the first sheet on a window connects to destroyed. With two sheets, the count goes to 2
    // with one connection; the first answer brings it to 1 and the second to 0, which disconnects
    // and erases the entry.
    if (open.count++ == 0)
        open.gone = QObject::connect(window, &QObject::destroyed,
                                     [window] { openSheets().remove(window); });
    // The raw pointer is only a hash key and is never dereferenced; the QPointer tells whether
    // that window still lives.
    return [window, alive = QPointer<QWidget>(window), done = std::move(done)](Args... args) {
        const auto open = openSheets().find(window);
        // Once the window is gone its entry was already removed, and a new window at the same
        // address must not have its own count lowered, so nothing is decremented then.
        if (alive && open != openSheets().end() && --open->count <= 0) {
            QObject::disconnect(open->gone);
            openSheets().erase(open);
        }
        // `done` runs while the count is already lowered and before the notification, so observers
        // see the sheet's answer applied and hasAttachedSheet already false.
        if (done)
            done(args...);
        if (alive)
            NotificationCenter::defaultCenter().postNotificationName(
                QString::fromLatin1(kWindowDidEndSheetNotification),
                static_cast<const QObject*>(alive.data()));
    };
}

} // namespace

int run(Request request) {
    // An installed responder answers before the thread and widget checks, so it works from
    // command-line tools and off the main thread too.
    request = withDefaultButton(std::move(request));
    if (const Responder responder = currentResponder())
        return responder(request);
    if (!canShowPanels(request.title + QStringLiteral(": ") + request.message))
        return DefaultReturn;
    return runAlertPanel(request);
}

void beginSheet(QWidget* window, Request request, std::function<void(int)> done) {
    // Wrapped first, so the sheet counts as attached from now on even when a responder or the
    // no-panel path answers it.
    done = attached(window, std::move(done));
    request = withDefaultButton(std::move(request));
    if (const Responder responder = currentResponder()) {
        const int answer = responder(request);
        // Even a responder's answer is handed on later, so code after the beginSheet call always
        // runs before `done`, as with a real panel.
        later([done = std::move(done), answer] {
            if (done)
                done(answer);
        });
        return;
    }
    if (!canShowPanels(request.title + QStringLiteral(": ") + request.message)) {
        later([done = std::move(done)] {
            if (done)
                done(DefaultReturn);
        });
        return;
    }
    auto* panel = new QMessageBox(window);
    // The name is how replaceSheetMessage finds this panel among the window's children; the panel
    // deletes itself when closed.
    panel->setObjectName(kSheetPanelName);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    SheetKeyboard::keep(panel);
    const AlertButtons buttons = setUpAlert(*panel, request);
    // The answer is handed on from the event loop, once the panel's own
    // handlers (the key that ended it) have returned.
    QObject::connect(panel, &QDialog::finished, panel,
                     [panel, buttons, done = std::move(done)](int) {
                         // The answer is read now, while the panel still exists, since
                         // WA_DeleteOnClose deletes it afterwards.
                         later([done, answer = buttons.answer(panel->clickedButton())] {
                             if (done)
                                 done(answer);
                         });
                     });
    // open(), not exec(): this returns at once and the panel ends through finished.
    panel->open();
}

bool replaceSheetMessage(QWidget* window, const QString& shown, const QString& replacement) {
    if (!window)
        return false;
    for (QMessageBox* panel : window->findChildren<QMessageBox*>(kSheetPanelName)) {
        // Panels hold normalised text, so `shown` is normalised the same way before comparing;
        // hidden panels with the same text are passed over.
        if (!panel->isVisible() || panel->text() != displayText(shown))
            continue;
        panel->setText(displayText(replacement));
        // Only the first matching panel changes; its size is recomputed because a panel grows with
        // its text.
        panel->adjustSize();
        return true;
    }
    return false;
}

QString firstLines(const QString& text, int lines) {
    // With lines = 2 and "a\nb\nc", a and b are kept, c sets `cut`, and the last kept line becomes
    // "…", giving "a\n…": the limit counts the "…" line. A line of 200 characters keeps 159 plus
    // "…", 160 in all.
    const QStringList all = displayText(text).split(QLatin1Char('\n'));
    QStringList kept;
    bool cut = false;
    for (const QString& line : all) {
        if (kept.size() == lines) {
            cut = true;
            break;
        }
        cut |= line.size() > kLongestShownLine;
        kept.append(line.size() > kLongestShownLine
                        ? line.left(kLongestShownLine - 1) + QChar(0x2026)
                        : line);
    }
    if (!cut)
        return text;
    // A text cut only by long lines, without lines left out, keeps its last line rather than "…".
    if (kept.size() == lines && all.size() > lines)
        kept.last() = QString(QChar(0x2026));
    return kept.join(QLatin1Char('\n'));
}

QStringList runPanel(PanelRequest request) {
    // A responder receives the request with its accessory untouched; the panel is never built.
    if (const PanelResponder responder = currentPanelResponder())
        return responder(request);
    if (!canShowPanels(request.title))
        return {};
    QFileDialog dialog(QApplication::activeWindow());
    setUpFileDialog(dialog, request);
    const int result = dialog.exec();
    rememberFolder(dialog, result);
    const QStringList chosen = result == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    if (request.accessory)
        request.accessory->setParent(nullptr);
    return chosen;
}

void beginPanelSheet(QWidget* window, PanelRequest request,
                     std::function<void(const QStringList&)> done) {
    done = attached(window, std::move(done));
    QStringList answer;
    // Both the responder and the no-panel path fall through to the later call at the end, the
    // latter with no files.
    if (const PanelResponder responder = currentPanelResponder())
        answer = responder(request);
    else if (canShowPanels(request.title)) {
        auto* dialog = new QFileDialog(window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        SheetKeyboard::keep(dialog);
        SheetKeyboard::keep(dialog);
        setUpFileDialog(*dialog, request);
        // The choice is handed on from the event loop, once the panel's own
        // handlers (the Return that ended it) have returned: whatever `done`
        // starts never runs inside them.
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, accessory = QPointer<QWidget>(request.accessory),
                          done = std::move(done)](int result) {
                             rememberFolder(*dialog, result);
                             // Unparented before WA_DeleteOnClose deletes the dialog; the QPointer
                             // skips an accessory deleted meanwhile.
                             if (accessory)
                                 accessory->setParent(nullptr);
                             // The selection is copied now, while the dialog still exists.
                             later([done, chosen = result == QDialog::Accepted
                                                       ? dialog->selectedFiles()
                                                       : QStringList()] {
                                 if (done)
                                     done(chosen);
                             });
                         });
        dialog->open();
        return;
    }
    later([done = std::move(done), answer] {
        if (done)
            done(answer);
    });
}

void beginDialogSheet(QWidget* window, QDialog* dialog, std::function<void(int)> done) {
    done = attached(window, std::move(done));
    DialogResponder responder;
    {
        std::lock_guard lock(gResponderMutex);
        responder = gDialogResponder;
    }
    // Without a responder and without a widget application the dialog is never shown and answers
    // Rejected.
    if (responder || !canShowPanels(dialog->windowTitle())) {
        const int answer = responder ? responder(*dialog) : int(QDialog::Rejected);
        later([done = std::move(done), answer] { done(answer); });
        return;
    }
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    SheetKeyboard::keep(dialog);
    // Shared so the lambda can reach its own connection and cut it on the first finished, so
    // reopening the same dialog later does not run `done` again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dialog, &QDialog::finished, dialog,
                                   [connection, done = std::move(done)](int result) {
                                       QObject::disconnect(*connection);
                                       later([done, result] { done(result); });
                                   });
    dialog->open();
}

bool hasAttachedSheet(const QWidget* window) {
    // value() answers a default entry with count 0 for an unknown window and inserts nothing.
    return openSheets().value(window).count > 0;
}

Responder setResponder(Responder responder) {
    std::lock_guard lock(gResponderMutex);
    // The previous responder is handed back so a scoped responder can restore it.
    return std::exchange(gResponder, std::move(responder));
}

// Scoped responders nest: each restores what it replaced, so they must end in reverse order of
// creation.
ScopedResponder::ScopedResponder(Responder responder)
    : _previous(setResponder(std::move(responder))) {}

ScopedResponder::~ScopedResponder() {
    setResponder(std::move(_previous));
}

PanelResponder setPanelResponder(PanelResponder responder) {
    std::lock_guard lock(gResponderMutex);
    return std::exchange(gPanelResponder, std::move(responder));
}

ScopedPanelResponder::ScopedPanelResponder(PanelResponder responder)
    : _previous(setPanelResponder(std::move(responder))) {}

ScopedPanelResponder::~ScopedPanelResponder() {
    setPanelResponder(std::move(_previous));
}

void beep() {
    // Counted even without a widget application, where no sound is made.
    ++gBeeps;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

int beepCount() {
    return gBeeps;
}

int runDialog(QDialog& dialog) {
    DialogResponder responder;
    {
        std::lock_guard lock(gResponderMutex);
        responder = gDialogResponder;
    }
    // The responder receives the dialog built but never shown.
    if (responder)
        return responder(dialog);
    return dialog.exec();
}

// Unlike the pointer form, it neither counts the sheet for hasAttachedSheet nor posts the end
// notification, and it opens the dialog without checking for a widget application.
void beginDialogSheet(QWidget* window, QDialog& dialog, std::function<void(int)> done) {
    DialogResponder responder;
    {
        std::lock_guard lock(gResponderMutex);
        responder = gDialogResponder;
    }
    if (responder) {
        const int answer = responder(dialog);
        later([done = std::move(done), answer] {
            if (done)
                done(answer);
        });
        return;
    }
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    SheetKeyboard::keep(&dialog);
    // Shared so the lambda can cut its own connection on the first finished, keeping `done` to one
    // call if the dialog is opened again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&dialog, &QDialog::finished, &dialog,
                                   [connection, done = std::move(done)](int result) {
                                       QObject::disconnect(*connection);
                                       later([done, result] {
                                           if (done)
                                               done(result);
                                       });
                                   });
    dialog.open();
}

DialogResponder setDialogResponder(DialogResponder responder) {
    std::lock_guard lock(gResponderMutex);
    return std::exchange(gDialogResponder, std::move(responder));
}

ScopedDialogResponder::ScopedDialogResponder(DialogResponder responder)
    : _previous(setDialogResponder(std::move(responder))) {}

ScopedDialogResponder::~ScopedDialogResponder() {
    setDialogResponder(std::move(_previous));
}

} // namespace ModalAlert
