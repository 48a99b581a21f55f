// A user's session with the enhancement and photo information palettes: two
// JPEGs added to a new catalog, one brightened with live preview and the change
// undone and redone, printed to disk, then looked at in the information palette.
#include "CatalogThumbnails.h"
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "SessionWindows.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PixelAdjusterController.h"
#include "photoview/SliderDrag.h"
#include "platform/documents/DocumentController.h"
#include "platform/ui/FractionSlider.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Toolbar.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "support/MasterTemplates.h"
#include "support/TestHome.h"

#include "support/WaitFor.h"
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromLatin1(text);
}

QAction* toolbarItem(CatalogWindowController& controller, const char* identifier) {
    Toolbar* toolbar = Toolbar::toolbarOfWindow(controller.window());
    return toolbar ? toolbar->itemWithIdentifier(str(identifier)) : nullptr;
}

// The centre pixel of the first image printed to disk into a new folder.
QColor printedCentre(MainMenu& menu, const CatalogDocument& document, const QString& folder) {
    EXPECT_TRUE(QDir().mkpath(folder));
    ModalAlert::ScopedPanelResponder chooser(
        [&](const ModalAlert::PanelRequest&) { return QStringList{folder}; });
    EXPECT_TRUE(choose(menu, "printToDisk:"));
    // The batch runs as the document's job; the window's commands wait for its end.
    EXPECT_EVENTUALLY(!QDir(folder).isEmpty(QDir::Files) && !document.runningJob());
    const QFileInfoList images = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (images.isEmpty())
        return QColor();
    const QImage image(images.first().filePath());
    return image.pixelColor(image.rect().center());
}

// The application with a new catalog's window in front, laid out as on a screen;
// at the end the palettes and documents are closed and the library emptied.
class PhotoPalettesSession : public ::testing::Test {
protected:
    PhotoPalettesSession() {
        DocumentController::sharedDocumentController().registerDocumentType(
            CatalogDocument::documentType());
        delegate = std::make_unique<AppDelegate>(std::make_unique<FakeEnvironment>());
    }
    ~PhotoPalettesSession() override {
        PixelAdjusterController::sharedPixelAdjusterController()->close();
        PhotoInfoWindowController::sharedPhotoInfoController()->close();
        closeEveryDocument();
    }

    MainMenu& menu() { return *delegate->mainMenu(); }

    // JPEGs of 160 x 120 in one colour each, written into the folder.
    QStringList writePhotos(const QList<std::pair<const char*, QColor>>& photos) {
        QStringList paths;
        for (const auto& [name, color] : photos) {
            paths << folder.filePath(str(name));
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(color);
            EXPECT_TRUE(picture.save(paths.last(), "JPEG", 95));
        }
        return paths;
    }

    // File > New Catalog; its window in front, with room for the photograph panel.
    void openCatalogWindow() {
        ASSERT_TRUE(choose(menu(), "newCatalogDocument:"));
        document = frontCatalog();
        ASSERT_NE(document, nullptr);
        controller = controllerOf(document);
        ASSERT_NE(controller, nullptr);
        activate(controller->window());
        controller->window()->resize(1000, 700);
        controller->mainView()->setGeometry(0, 0, 700, 500);
        controller->mainView()->show();
        photoPanel = controller->activeViewPanel()->panelView();
    }

    // The photograph toolbar's Add, the files chosen in the open panel.
    void addPhotos(const QStringList& photos) {
        QAction* add = toolbarItem(*controller, "photodoctoolbar.add");
        ASSERT_NE(add, nullptr);
        {
            ModalAlert::ScopedPanelResponder panel(
                [&](const ModalAlert::PanelRequest&) { return photos; });
            add->trigger();
        }
        // The files arrive through the window's deferred-open timer.
        ASSERT_EVENTUALLY(document->fileCatalog().fileCount() == photos.size());
    }

    TestHome account;
    std::unique_ptr<AppDelegate> delegate;
    QTemporaryDir folder;
    CatalogDocument* document = nullptr;
    CatalogWindowController* controller = nullptr;
    QWidget* photoPanel = nullptr;
    // Last: the library is emptied before the application and the home go.
    EmptyLibraryAtEnd emptyLibrary;
};

} // namespace

TEST_F(PhotoPalettesSession, LivePreviewBrightensUndoRestoresAndInfoDescribesThePhoto) {
    MainMenu& menu = this->menu();
    ASSERT_TRUE(installPrintAreaMaster(str("Palettes")));
    const QStringList photos =
        writePhotos({{"first.jpg", QColor(90, 90, 90)}, {"second.jpg", QColor(90, 90, 90)}});
    ASSERT_NO_FATAL_FAILURE(openCatalogWindow());
    ASSERT_NO_FATAL_FAILURE(addPhotos(photos));
    VQFileCatalog& catalog = document->fileCatalog();
    catalog.clearSelection();
    catalog.setSelectionAtIndex(0);
    QCoreApplication::processEvents();
    const QColor printedBefore = printedCentre(menu, *document, folder.filePath(str("before")));
    const QImage before = photoPanel->grab().toImage();
    const QPoint centre = before.rect().center();
    ASSERT_LT(before.pixelColor(centre).lightness(), 110);

    // The photograph toolbar's Enhance: the palette, live preview on, a drag to 150.
    QAction* enhance = toolbarItem(*controller, "photodoctoolbar.pixelenhancer");
    ASSERT_NE(enhance, nullptr);
    // Enabled again once the window has seen the print's job end.
    ASSERT_EVENTUALLY(enhance->isEnabled());
    enhance->trigger();
    QCoreApplication::processEvents();
    PixelAdjusterController* palette = PixelAdjusterController::sharedPixelAdjusterController();
    ASSERT_TRUE(palette->window()->isVisible());
    EXPECT_TRUE(MainWindowTracker::sharedTracker().isMainWindow(controller->window()));
    auto* live = palette->control<QCheckBox>("_livePreviewSwitch");
    if (!live->isChecked())
        live->click();
    auto* brightness = palette->control<FractionSlider>("_brightnessSlider");
    dragSlider(brightness, {120, 140, 150});
    QCoreApplication::processEvents();
    EXPECT_EQ(brightness->value(), 150);
    EXPECT_FLOAT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrBrightness, 0).toFloat(), 1.5f);
    const QImage brightened = photoPanel->grab().toImage();
    EXPECT_GT(brightened.pixelColor(centre).lightness(),
              before.pixelColor(centre).lightness() + 25);

    // One Undo brings the earlier pixels back exactly.
    ASSERT_TRUE(choose(menu, "undo:"));
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrBrightness, 0).toFloat(), 1.0f);
    EXPECT_SAME_PICTURE(photoPanel->grab().toImage(), before);
    ASSERT_TRUE(choose(menu, "redo:"));
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrBrightness, 0).toFloat(), 1.5f);

    // Print to Disk shows the change.
    const QColor printedAfter = printedCentre(menu, *document, folder.filePath(str("after")));
    ASSERT_TRUE(printedBefore.isValid() && printedAfter.isValid());
    EXPECT_GT(printedAfter.lightness(), printedBefore.lightness() + 25);

    // The photograph toolbar's Info describes the selected photo.
    QAction* info = toolbarItem(*controller, "photodoctoolbar.photoinfo");
    ASSERT_NE(info, nullptr);
    ASSERT_EVENTUALLY(info->isEnabled());
    info->trigger();
    QCoreApplication::processEvents();
    PhotoInfoWindowController* infoPalette = PhotoInfoWindowController::sharedPhotoInfoController();
    ASSERT_TRUE(infoPalette->window()->isVisible());
    EXPECT_EQ(infoPalette->control<QLabel>("_basicFileNameField")->text(), str("first.jpg"));
    EXPECT_EQ(infoPalette->control<QLabel>("_basicFilePathField")->text(),
              QFileInfo(photos.first()).path());
    EXPECT_EQ(infoPalette->control<QLabel>("_basicImageDimensionsField")->text(), str("160 x 120"));

    if (const QByteArray shot = qgetenv("LUMISK_SCREENSHOT"); !shot.isEmpty()) {
        activate(controller->window());
        QTest::qWait(800);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    }
}

// Two photos saved; then the second chosen and brightened. Revert to Saved
// brings back what was saved (a reopened catalog has no selection) in every
// view at once: the photograph panel, the grid's highlight and both palettes.
TEST_F(PhotoPalettesSession, RevertToSavedShowsTheSavedPhotoEverywhere) {
    MainMenu& menu = this->menu();
    const QStringList photos =
        writePhotos({{"first.jpg", QColor(40, 40, 110)}, {"second.jpg", QColor(110, 40, 40)}});
    ASSERT_NO_FATAL_FAILURE(openCatalogWindow());
    QWidget* grid = controller->fileCatalogScrollView();
    ASSERT_NE(grid, nullptr);
    grid->resize(220, 300);
    ASSERT_NO_FATAL_FAILURE(addPhotos(photos));
    VQFileCatalog& catalog = document->fileCatalog();
    // Both palettes open, then the catalog saved with nothing selected.
    catalog.setSelectionAtIndex(0);
    QCoreApplication::processEvents();
    toolbarItem(*controller, "photodoctoolbar.pixelenhancer")->trigger();
    toolbarItem(*controller, "photodoctoolbar.photoinfo")->trigger();
    catalog.clearSelection();
    QCoreApplication::processEvents();
    {
        ModalAlert::ScopedPanelResponder savePanel([&](const ModalAlert::PanelRequest&) {
            return QStringList{folder.filePath(str("Trip.lumisk"))};
        });
        ASSERT_TRUE(choose(menu, "saveDocument:"));
    }
    QCoreApplication::processEvents();
    ASSERT_FALSE(document->isDocumentEdited());
    PixelAdjusterController* palette = PixelAdjusterController::sharedPixelAdjusterController();
    PhotoInfoWindowController* info = PhotoInfoWindowController::sharedPhotoInfoController();
    ASSERT_TRUE(palette->window()->isVisible());
    ASSERT_TRUE(info->window()->isVisible());
    auto* brightness = palette->control<FractionSlider>("_brightnessSlider");
    const auto shown = [&] {
        return std::array{photoPanel->grab().toImage(), grid->grab().toImage(),
                          palette->window()->grab().toImage(), info->window()->grab().toImage()};
    };
    // What every view shows once the grid's thumbnails have come from their thread.
    const auto settled = [&] {
        ASSERT_EVENTUALLY(allThumbnailsLoaded(catalog));
        drainEvents();
    };
    ASSERT_NO_FATAL_FAILURE(settled());
    const std::array saved = shown();

    // The second photo, brightened.
    catalog.clearSelection();
    catalog.setSelectionAtIndex(1);
    QCoreApplication::processEvents();
    auto* live = palette->control<QCheckBox>("_livePreviewSwitch");
    if (!live->isChecked())
        live->click();
    dragSlider(brightness, {120, 150});
    QCoreApplication::processEvents();
    ASSERT_FLOAT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrBrightness, 1).toFloat(), 1.5f);
    ASSERT_NO_FATAL_FAILURE(settled());
    const std::array edited = shown();
    for (size_t view = 0; view < saved.size(); ++view)
        ASSERT_PICTURES_DIFFER(edited[view], saved[view]) << view;

    {
        ModalAlert::ScopedResponder revert(
            [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
        ASSERT_TRUE(choose(menu, "revertDocumentToSaved:"));
    }
    // The reverted catalog makes its thumbnails anew.
    ASSERT_NO_FATAL_FAILURE(settled());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(catalog.getSelectedIndices().isEmpty());
    EXPECT_FLOAT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrBrightness, 1).toFloat(), 1.0f);
    const std::array reverted = shown();
    const char* views[] = {"the photograph panel", "the grid", "the enhancement palette",
                           "the information palette"};
    for (size_t view = 0; view < saved.size(); ++view)
        EXPECT_SAME_PICTURE(reverted[view], saved[view]) << views[view];
}
