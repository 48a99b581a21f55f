// A user's session with two template windows: copy two objects in one from
// the Edit menu, paste them into the other, import a JPEG from the toolbar,
// and undo the import. Every key the platform binds to Copy, Paste, Cut and
// Undo acts.
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/model/TMImageObject.h"
#include "framework/model/TMRectangleObject.h"
#include "framework/model/TemplateDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Converts a Latin-1 C string to a QString for the file names and type names the cases pass
// around.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Writes a template on a fixed page of 360 by 288 points holding `objects` rectangles of 50 by 40,
// each 70 to the right of and 20 below the one before: index 0 sits at (20, 30), index 1 at (90,
// 50). A failed write's ASSERT returns from this helper only, so the calling case carries on.
void writeTemplate(const QString& path, int objects) {
    TemplateDocument document;
    document.pageDesc()->setAutoPageSize(false);
    document.pageDesc()->setDisplayUnit(str("Points"));
    document.pageDesc()->setPageSize({360, 288});
    for (int i = 0; i < objects; ++i)
        document.addObject(TMRectangleObject::newTemplateObjectWithOriginSize(
            {20.0f + 70 * i, 30.0f + 20 * i}, {50, 40}));
    QString error;
    ASSERT_TRUE(document.writeToFileOfType(path, str(kTemplateDocumentType), &error))
        << error.toStdString();
}

struct Opened {
    TemplateDocument* document = nullptr;
    TemplateEditorController* controller = nullptr;
};

// Answers the open panel with path only while this call runs, chooses File > Open, then looks the
// document up by file name. EXPECT is used because gtest's fatal assertions need a void function;
// callers check the controller for null instead.
Opened open(MainMenu& menu, const QString& path) {
    const ModalAlert::ScopedPanelResponder panel(
        [&](const ModalAlert::PanelRequest&) { return QStringList{path}; });
    EXPECT_TRUE(choose(menu, "openDocument:"));
    Opened opened;
    // Should several documents share the name, the last one listed wins; a document of another
    // type casts to null.
    for (Document* document : DocumentController::sharedDocumentController().documents())
        if (document->fileName() == path)
            opened.document = qobject_cast<TemplateDocument*>(document);
    // The first window controller is read only once a template document was found, and the lookup
    // expects it to have at least one.
    if (opened.document)
        opened.controller =
            qobject_cast<TemplateEditorController*>(opened.document->windowControllers().first());
    return opened;
}

// Raises and activates the window, lets the activation events run, then has the tracker re-read
// the main window so menu commands reach this one; events are drained again after that update.
void makeMain(QWidget* window) {
    window->raise();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    MainWindowTracker::sharedTracker().update();
    QCoreApplication::processEvents();
}

} // namespace

TEST(TemplateEditorPasteboardSession, CopyInOneWindowPasteInAnotherImportAndUndo) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString pathA = folder.filePath(str("Two.vyxTemplate"));
    const QString pathB = folder.filePath(str("Empty.vyxTemplate"));
    // A gets two rectangles and B none, so every object in B after the paste came from A's copy.
    writeTemplate(pathA, 2);
    writeTemplate(pathB, 0);
    MainMenu& menu = *delegate.mainMenu();
    const Opened a = open(menu, pathA);
    const Opened b = open(menu, pathB);
    ASSERT_NE(a.controller, nullptr);
    ASSERT_NE(b.controller, nullptr);

    makeMain(a.controller->window());
    ASSERT_TRUE(choose(menu, "selectAll:"));
    ASSERT_TRUE(choose(menu, "copy:"));

    makeMain(b.controller->window());
    ASSERT_TRUE(choose(menu, "paste:"));
    ASSERT_EQ(b.document->objects().size(), 2);
    TM_TemplateView* canvas = b.controller->templateView();
    // The pasted pair is centred, to a hundredth, on the point the controller gives as its scroll
    // view's centre.
    const Point center = canvas->centerOfSelection();
    EXPECT_NEAR(center.x, b.controller->centerOfScrollView().x, 0.01);
    EXPECT_NEAR(center.y, b.controller->centerOfScrollView().y, 0.01);
    EXPECT_EQ(a.document->objects().size(), 2);

    // Import Graphic from the toolbar.
    QImage photo(120, 80, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString jpeg = folder.filePath(str("photo.jpg"));
    ASSERT_TRUE(photo.save(jpeg, "JPEG"));
    QAction* import =
        b.controller->findToolbarItemWithIdentifier(str("editortoolbar.importgraphic"));
    ASSERT_NE(import, nullptr);
    // Validation refreshes the item's enabled state for the current window before it is checked.
    b.controller->toolbar()->validateVisibleItems();
    ASSERT_TRUE(import->isEnabled());
    {
        // Scoped to this block, the responder answers only the import's open panel, and events run
        // while it is still installed.
        const ModalAlert::ScopedPanelResponder panel(
            [&](const ModalAlert::PanelRequest&) { return QStringList{jpeg}; });
        import->trigger();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(b.document->objects().size(), 3);
    // Kept so the undo below can be shown to have removed this very object.
    const TMObjectRef placed = b.document->objects().last();
    auto* image = dynamic_cast<TMImageObject*>(placed.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image().pixelSize(), QSize(120, 80));
    EXPECT_NEAR(placed->center().x, b.controller->centerOfScrollView().x, 0.5);

    // Setting LUMISK_SCREENSHOT to a file path saves a picture of B's window there; unset or
    // empty, nothing is written.
    if (const QByteArray shot = qgetenv("LUMISK_SCREENSHOT"); !shot.isEmpty())
        b.controller->window()->grab().save(QString::fromLocal8Bit(shot));

    // Undo takes back only the import, the latest change, leaving the two pasted objects.
    ASSERT_TRUE(choose(menu, "undo:"));
    EXPECT_EQ(b.document->objects().size(), 2);
    EXPECT_FALSE(b.document->objects().contains(placed));

    // Clearing the change count lets each edited document close as unchanged.
    for (const Opened& opened : {a, b}) {
        opened.document->updateChangeCount(Document::ChangeCleared);
        opened.document->close();
    }
    QCoreApplication::processEvents();
}

// Each key a standard shortcut has on this platform (Ctrl+Insert copies as
// Ctrl+C does, Shift+Insert pastes), typed into the template window.
TEST(TemplateEditorPasteboardSession, EveryKeyOfAStandardShortcutActs) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString path = folder.filePath(str("One.vyxTemplate"));
    writeTemplate(path, 1);
    MainMenu& menu = *delegate.mainMenu();
    const Opened opened = open(menu, path);
    ASSERT_NE(opened.controller, nullptr);
    QWidget* window = opened.controller->window();
    makeMain(window);
    const auto objects = [&] { return int(opened.document->objects().size()); };
    const auto type = [&](const QKeySequence& keys) {
        QTest::keySequence(window, keys);
        QCoreApplication::processEvents();
    };

    // Each copies every object, selected: a paste from the menu doubles them.
    int copied = 0;
    // keyBindings lists every key the platform binds to Copy. Each turn empties the clipboard, so
    // the paste can only succeed on what this key copied, then selects all and expects the count
    // doubled: one object becomes 2, then with a second binding 2 become 4.
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Copy)) {
        SCOPED_TRACE(keys.toString().toStdString());
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(choose(menu, "selectAll:"));
        copied = objects();
        type(keys);
        ASSERT_TRUE(choose(menu, "paste:"));
        EXPECT_EQ(objects(), 2 * copied);
    }
    // Fails if no Copy binding ran, which also keeps the checks below from passing with copied at
    // 0.
    ASSERT_GT(copied, 0);
    // The clipboard still holds the last copy of copied objects, so each Paste key adds exactly
    // that many.
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Paste)) {
        SCOPED_TRACE(keys.toString().toStdString());
        const int before = objects();
        type(keys);
        EXPECT_EQ(objects(), before + copied);
    }
    // Each cuts what was just pasted, which is selected; each Undo takes the
    // paste back.
    for (const QKeySequence::StandardKey key : {QKeySequence::Cut, QKeySequence::Undo}) {
        // Each turn first pastes from the menu, adding copied objects, then types the key; Cut and
        // Undo must each bring the count back to before.
        for (const QKeySequence& keys : QKeySequence::keyBindings(key)) {
            SCOPED_TRACE(keys.toString().toStdString());
            const int before = objects();
            ASSERT_TRUE(choose(menu, "paste:"));
            QCoreApplication::processEvents();
            ASSERT_EQ(objects(), before + copied);
            type(keys);
            EXPECT_EQ(objects(), before);
        }
    }

    opened.document->updateChangeCount(Document::ChangeCleared);
    opened.document->close();
    QCoreApplication::processEvents();
}
