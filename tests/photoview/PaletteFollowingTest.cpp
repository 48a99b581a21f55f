/*
 * Checks that the two shared palettes, the pixel adjuster and photo info, follow whichever catalog
 * window is main. Each palette shows and serves that window's document, and it hides and serves no
 * document while a template editor window is main, yet stays wanted. SetUp builds a second catalog
 * document holding one photo and a template document's window, then selects entry 0 in both
 * catalogs so each palette has something to describe. Tests walk kPalettes, so covering another
 * palette takes one more row. TearDown closes every palette, since they are shared controllers
 * that would otherwise carry their state into the next test.
 */
#include "PaletteFixture.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/model/TemplateDocument.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PixelAdjusterController.h"

#include <QLineEdit>
#include <QWindow>

namespace {

// One row per palette: a name for the trace, accessors for the shared controller and for the
// document it currently serves, and the objectName of a line edit in its window.
struct Palette {
    const char* name;
    // Called afresh each time rather than stored, so a row reads whatever controller the shared
    // accessor returns at that moment.
    PaletteController* (*shared)();
    PhotoCatalogDocument* (*document)();
    // A field the user types into.
    const char* field;
};

// Captureless lambdas convert to the plain function pointers in Palette; the explicit return type
// on the first one is needed because the lambda would otherwise return a PixelAdjusterController*,
// which makes it a different function type.
const Palette kPalettes[] = {
    {"enhancement",
     []() -> PaletteController* {
         return PixelAdjusterController::sharedPixelAdjusterController();
     },
     [] { return PixelAdjusterController::sharedPixelAdjusterController()->document(); },
     "_brightnessField"},
    {"photo info",
     []() -> PaletteController* { return PhotoInfoWindowController::sharedPhotoInfoController(); },
     [] { return PhotoInfoWindowController::sharedPhotoInfoController()->document(); },
     "_moreInfoFinderCommentsField"},
};

} // namespace

// Two catalog windows and a template editor window taking turns as the main window.
class PaletteFollowingTest : public PaletteFixture {
protected:
    // Order matters: the second document exists before its controller is given it, and setup()
    // runs after setDocument. Ends with the fixture's own catalog window main, so every test
    // starts from a known main window.
    void SetUp() override {
        PaletteFixture::SetUp();
        second = std::make_unique<CatalogDocument>();
        secondController = new CatalogWindowController;
        secondController->setDocument(second.get());
        secondController->setup();
        // With one entry in each catalog, selecting index 0 in both leaves each palette a photo to
        // describe whichever catalog window is main.
        addPhotos(1);
        ASSERT_TRUE(second->fileCatalog().addFileEntry(photo(QStringLiteral("second.png"))));
        second->fileCatalog().setSelectionAtIndex(0);
        catalog().setSelectionAtIndex(0);
        templateDocument.makeWindowControllers();
        // The template editor's first window serves as a main window of another kind than a
        // catalog window.
        templateWindow = templateDocument.windowControllers().first()->window();
        makeMain(window());
    }
    // Palettes close first, while every window still exists; the second controller is deleted
    // before the document it was given through setDocument.
    void TearDown() override {
        for (const Palette& p : kPalettes)
            p.shared()->close();
        delete secondController;
        second.reset();
        PaletteFixture::TearDown();
    }

    std::unique_ptr<CatalogDocument> second;
    CatalogWindowController* secondController = nullptr;
    TemplateDocument templateDocument;
    QWidget* templateWindow = nullptr;
};

TEST_F(PaletteFollowingTest, PalettesServeTheMainCatalogWindowAndHideWhileAnotherKindIsMain) {
    for (const Palette& p : kPalettes) {
        SCOPED_TRACE(p.name);
        PaletteController* palette = p.shared();
        makeMain(window());
        palette->activate();
        drainEvents();
        EXPECT_TRUE(palette->window()->isVisible());
        EXPECT_EQ(p.document(), document.get());

        makeMain(secondController->window());
        EXPECT_TRUE(palette->window()->isVisible());
        EXPECT_EQ(p.document(), second.get());

        // Under the template window the palette hides and serves no document, yet isActivated
        // stays true, which is why it returns at the next step.
        makeMain(templateWindow);
        EXPECT_TRUE(MainWindowTracker::sharedTracker().isMainWindow(templateWindow));
        EXPECT_FALSE(palette->window()->isVisible());
        EXPECT_EQ(p.document(), nullptr);
        EXPECT_TRUE(palette->isActivated());

        makeMain(window());
        EXPECT_TRUE(palette->window()->isVisible());
        EXPECT_EQ(p.document(), document.get());

        // Clicking and typing into the palette makes it key, not main.
        auto* field = palette->window()->findChild<QLineEdit*>(QString::fromLatin1(p.field));
        ASSERT_NE(field, nullptr);
        // Typing into the palette makes it key but must leave the catalog window main and the
        // palette attached to that window's document.
        type(field, QStringLiteral("5"));
        EXPECT_TRUE(MainWindowTracker::sharedTracker().isMainWindow(window()));
        EXPECT_TRUE(palette->window()->isVisible());
        EXPECT_EQ(p.document(), document.get());

        // Once closed, the palette is no longer wanted, so a catalog window becoming main leaves
        // it hidden.
        palette->close();
        drainEvents();
        EXPECT_FALSE(palette->isActivated());
        makeMain(secondController->window());
        EXPECT_FALSE(palette->window()->isVisible());

        // Wanted while no catalog window is main: it comes with the next one.
        makeMain(templateWindow);
        // Activated while no catalog window is main, it stays hidden until a catalog window
        // becomes main.
        palette->activate();
        drainEvents();
        EXPECT_FALSE(palette->window()->isVisible());
        makeMain(secondController->window());
        EXPECT_TRUE(palette->window()->isVisible());
        EXPECT_EQ(p.document(), second.get());
        // Closing at the end of each row lets the next palette's pass start from closed.
        palette->close();
        drainEvents();
    }
}

// Closed while its native window is gone, which sends no close event, a
// palette is no longer wanted all the same.
TEST_F(PaletteFollowingTest, APaletteClosedWithoutItsNativeWindowIsNoLongerWanted) {
    PaletteController* palette = kPalettes[0].shared();
    makeMain(window());
    palette->activate();
    drainEvents();
    makeMain(templateWindow);
    ASSERT_FALSE(palette->window()->isVisible());
    ASSERT_NE(palette->window()->windowHandle(), nullptr);
    // Destroying the native window means close() arrives with no close event, so this checks that
    // close() by itself clears the wanted state.
    palette->window()->windowHandle()->destroy();
    palette->close();
    drainEvents();
    EXPECT_FALSE(palette->isActivated());
    makeMain(secondController->window());
    EXPECT_FALSE(palette->window()->isVisible());
}

TEST_F(PaletteFollowingTest, TheWindowsCommandsOpenThePalettes) {
    // Both palettes start closed, so only the two commands can turn them on.
    for (const Palette& p : kPalettes)
        p.shared()->close();
    drainEvents();
    controller->performAction(QStringLiteral("showPhotoInfo:"), nullptr);
    EXPECT_TRUE(PhotoInfoWindowController::sharedPhotoInfoController()->isActivated());
    EXPECT_TRUE(PhotoInfoWindowController::sharedPhotoInfoController()->window()->isVisible());
    EXPECT_FALSE(PixelAdjusterController::sharedPixelAdjusterController()->isActivated());
    controller->performAction(QStringLiteral("adjustImage:"), nullptr);
    EXPECT_TRUE(PixelAdjusterController::sharedPixelAdjusterController()->isActivated());
    EXPECT_TRUE(PixelAdjusterController::sharedPixelAdjusterController()->window()->isVisible());
    // Showing the pixel adjuster leaves the catalog window in edit mode 0.
    EXPECT_EQ(controller->editMode(), 0);
    // Showing them left the catalog window the main window.
    drainEvents();
    EXPECT_TRUE(MainWindowTracker::sharedTracker().isMainWindow(window()));
}
