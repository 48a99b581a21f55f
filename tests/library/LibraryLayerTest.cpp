// The template library on its own: what it needs of the layout and the catalog
// windows above it comes through its interfaces, here answered by small doubles.
#include "TemplateFiles.h"

#include "framework/model/TMPhotoObject.h"
#include "library/CatalogTemplateTarget.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "library/TemplateManagerWindowController.h"
#include "library/TemplateThumbnailDrawer.h"
#include "library/ViewSwitchControl.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The shared library's templates folder is emptied before and after each test.
NewTemplateManager* library() {
    return NewTemplateManager::sharedTemplateManager();
}

// Fills the thumbnail's rectangle with one colour and records what it was asked.
class RecordingDrawer : public TemplateThumbnailDrawer {
public:
    // The handle must have set a current graphics context before calling the drawer. The fill
    // colour lets the test find the drawn area among the thumbnail's pixels. The record is
    // appended under the lock, so calls from more than one thread cannot interleave on drawn.
    void drawThumbnail(const TemplateHandleRef& handle, Rect bounds) override {
        GraphicsContext* context = GraphicsContext::currentContext();
        ASSERT_NE(context, nullptr);
        context->saveGraphicsState();
        context->setFillColor(QColor(0, 200, 0));
        context->rectFill(bounds);
        context->restoreGraphicsState();
        std::lock_guard locked(lock);
        drawn.append({handle->path(), bounds});
    }

    std::mutex lock;
    QList<std::pair<QString, Rect>> drawn;
};

// A switch that shows nothing and reports every change of its value.
class RecordingSwitch : public QWidget, public ViewSwitchControl {
public:
    explicit RecordingSwitch(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    // Each cell widens the switch by 30 so it never has zero size.
    void addCell(const QString&, const QImage& image) override {
        cells.append(image);
        resize(30 * int(cells.size()), 20);
    }
    int value() const override { return _value; }
    // Setting the current value again is ignored and calls no handler. Starting at -1 means the
    // window's first setValue(0) does notify.
    void setValue(int value) override {
        if (value == _value)
            return;
        _value = value;
        if (_changed)
            _changed(*this);
    }
    void setValueChangedHandler(std::function<void(ViewSwitchControl&)> handler) override {
        _changed = std::move(handler);
    }

    QList<QImage> cells;

private:
    int _value = -1;
    std::function<void(ViewSwitchControl&)> _changed;
};

// A catalog window with a master template and a record of the templates applied.
class RecordingCatalogWindow : public QWidget, public CatalogTemplateTarget {
public:
    RecordingCatalogWindow() { resize(200, 150); }
    TemplateHandleRef masterTemplate() const override { return master; }
    // Every attempt is recorded, refused ones included. Without a catalog it returns false and
    // leaves master as it was.
    bool applyMasterTemplate(const TemplateHandleRef& handle) override {
        applied.append(handle);
        if (!hasCatalog)
            return false;
        master = handle;
        return true;
    }

    TemplateHandleRef master;
    QList<TemplateHandleRef> applied;
    bool hasCatalog = true;
};

// Updating the tracker after activation makes mainWindow() report this window. Draining events
// lets the window system catch up first.
void makeMain(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    MainWindowTracker::sharedTracker().update();
    drainEvents();
}

class LibraryLayer : public ::testing::Test {
protected:
    // The drawer and the switch maker must be installed before any controller exists. Removing the
    // saved view key makes each window start at its default view.
    void SetUp() override {
        TemplateThumbnailDrawer::install(&drawer);
        ViewSwitchControl::setMaker([this](QWidget* parent) {
            made = new RecordingSwitch(parent);
            return made;
        });
        UserDefaults::standardUserDefaults().removeObjectForKey(
            str(kTemplateManagerInstalledViewKey));
        emptyLibrary();
    }
    // The controller goes first, while the drawer and maker it used are still installed. The hooks
    // are removed last.
    void TearDown() override {
        controller.reset();
        emptyLibrary();
        drainEvents();
        ViewSwitchControl::setMaker({});
        TemplateThumbnailDrawer::install(nullptr);
    }

    static void emptyLibrary() {
        QDir(library()->templatesFolderPath()).removeRecursively();
        library()->scanForChanges();
    }

    // Writes a one-photo template on 200×100 custom paper, named after the argument with "-id" as
    // its ID. It then rescans so templateWithName can find the template.
    static TemplateHandleRef installTemplate(const QString& name) {
        EXPECT_TRUE(QDir().mkpath(library()->templatesFolderPath()));
        TemplateDocument page;
        page.setDocumentID(name + str("-id"));
        page.setDocName(name);
        page.setDocCategory(str("Cards"));
        PrintInfo info;
        info.setPaperName(str("Custom"));
        info.setPaperSize({200, 100});
        page.setPrintInfo(info);
        page.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {50, 50}));
        QString error;
        EXPECT_TRUE(page.writeToFileOfType(
            QDir(library()->templatesFolderPath()).filePath(name + str(".vyxTemplate")),
            str(kTemplateDocumentType), &error))
            << error.toStdString();
        library()->scanForChanges();
        return library()->templateWithName(name);
    }

    // Replaces any earlier controller and waits until its window is visible.
    TemplateManagerWindowController& open() {
        controller = std::make_unique<TemplateManagerWindowController>();
        controller->activate();
        EXPECT_TRUE(waitFor([this] { return controller->window()->isVisible(); }));
        drainEvents();
        return *controller;
    }

    // Asks validation about a menu item carrying the apply tag, the same check a menu would make.
    bool applyEnabled() {
        QAction item;
        item.setData(int(kApplyTemplateTag));
        return controller->validateMenuItem(item);
    }

    TestHost host;
    RecordingDrawer drawer;
    RecordingSwitch* made = nullptr;
    std::unique_ptr<TemplateManagerWindowController> controller;
    QTemporaryDir folder;
};

} // namespace

// A second thumbnailProxy call returns the same image without drawing again. A Letter page of
// 612×792 points scales to 96 on its longer side, so the width is 612×96/792 ≈ 74.2. A green
// centre and a different colour at the top edge show a frame around the drawn area.
TEST_F(LibraryLayer, AThumbnailIsDrawnOnceByTheInstalledDrawerAndFramed) {
    // A Letter page without a thumbnail of its own.
    const QString file = folder.filePath(str("bare.vyxTemplate"));
    ASSERT_TRUE(writeBytes(file, handMadeTemplate({})));
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(file);
    ASSERT_TRUE(handle);
    const Image thumbnail = handle->thumbnailProxy();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(handle->thumbnailProxy(), thumbnail);
    ASSERT_EQ(drawer.drawn.size(), 1);
    EXPECT_EQ(drawer.drawn[0].first, file);
    // Scaled to 96 points on the longer side.
    EXPECT_FLOAT_EQ(drawer.drawn[0].second.height(), 96);
    EXPECT_FLOAT_EQ(drawer.drawn[0].second.width(), 612.0f * (96.0f / 792.0f));
    const QImage pixels = thumbnail.toQImage();
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(0, 200, 0));
    EXPECT_NE(pixels.pixelColor(pixels.width() / 2, 0), QColor(0, 200, 0));

    // Without a drawer a handle makes none.
    TemplateThumbnailDrawer::install(nullptr);
    const TemplateHandleRef other = TemplateHandle::templateHandleWithFile(file);
    EXPECT_TRUE(other->thumbnailProxy().isNull());
    EXPECT_EQ(drawer.drawn.size(), 1);
}

// The window builds its switch through the maker and gives it two cells. It starts at value 0,
// which shows the list view.
TEST_F(LibraryLayer, TheWindowSwitchesViewsThroughTheSwitchItWasGiven) {
    installTemplate(str("Card"));
    open();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(controller->installedViewSwitcher(), made);
    ASSERT_EQ(made->cells.size(), 2);
    EXPECT_FALSE(made->cells[0].isNull());
    EXPECT_FALSE(made->cells[1].isNull());
    EXPECT_EQ(made->value(), 0);
    EXPECT_EQ(controller->tabMainView()->currentWidget(), controller->installedListView());

    // The user picks the icon view on the switch.
    made->setValue(1);
    EXPECT_EQ(controller->tabMainView()->currentWidget(), controller->installedIconView());
    controller->close();
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().integerForKey(str(kTemplateManagerInstalledViewKey)),
        1);
}

TEST_F(LibraryLayer, ApplyGoesToTheCatalogWindowInFrontOrBeeps) {
    const TemplateHandleRef card = installTemplate(str("Card"));
    ASSERT_TRUE(card);
    open();
    // Apply acts on the selected row, so the test waits until selection reaches the table.
    controller->installedTemplatesTable()->selectRowIndex(0);
    ASSERT_TRUE(
        waitFor([this] { return controller->installedTemplatesTable()->selectedRow() == 0; }));

    // No catalog window in front.
    QWidget plain;
    plain.resize(200, 150);
    makeMain(&plain);
    // With a plain window in front, apply is disabled and trying it beeps once.
    EXPECT_FALSE(applyEnabled());
    int beeps = ModalAlert::beepCount();
    controller->applyTemplate();
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);

    RecordingCatalogWindow catalog;
    makeMain(&catalog);
    ASSERT_EQ(MainWindowTracker::sharedTracker().mainWindow(), &catalog);
    EXPECT_TRUE(applyEnabled());
    beeps = ModalAlert::beepCount();
    controller->applyTemplate();
    EXPECT_EQ(ModalAlert::beepCount(), beeps);
    ASSERT_EQ(catalog.applied.size(), 1);
    EXPECT_EQ(catalog.applied[0]->path(), card->path());
    // mainDocumentTemplate reports the master of the catalog window now in front.
    EXPECT_EQ(TemplateManagerWindowController::mainDocumentTemplate(), catalog.applied[0]);

    // A window without a catalog refuses it.
    catalog.hasCatalog = false;
    // A refusal beeps and is still recorded, so the window saw a second attempt.
    controller->applyTemplate();
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
    EXPECT_EQ(catalog.applied.size(), 2);
}
