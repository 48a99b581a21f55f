// The application on a desktop with a window manager (Xvfb and openbox of the
// test's own): where the palettes and the About panel stack when the user
// clicks the photo, works in another application or iconifies the window.
// Clicks and keys are real X input, so the window manager sees them as it
// would a user's.
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "SessionWindows.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "photoview/CaptionController.h"
#include "photoview/CropController.h"
#include "photoview/MagnifierController.h"
#include "photoview/PhotoView.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/documents/DocumentController.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/SplashPanel.h"
#include "shell/SplashPanelController.h"
#include "support/TestHome.h"
#include "support/VirtualDesktop.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Before the application object: the application runs on this desktop.
VirtualDesktop gDesktop;

QString str(const char* text) {
    return QString::fromLatin1(text);
}

uint32_t xid(const QWidget* window) {
    return uint32_t(window->winId());
}

// Counts the presses a widget receives.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* widget) { widget->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A second click at the same place comes as a double click.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gDesktop.running())
            GTEST_SKIP() << "SKIPPED: " << gDesktop.failure();
        DocumentController::sharedDocumentController().registerDocumentType(
            CatalogDocument::documentType());
        delegate = std::make_unique<AppDelegate>(std::make_unique<FakeEnvironment>());
        // A new catalog with one photo, shown and selected, large enough
        // that the photo has room beside the palettes.
        ASSERT_TRUE(choose(*delegate->mainMenu(), "newCatalogDocument:"));
        document = frontCatalog();
        ASSERT_NE(document, nullptr);
        controller = controllerOf(document);
        window = qobject_cast<QMainWindow*>(controller->window());
        window->move(60, 40);
        window->resize(1000, 820);
        QImage picture(900, 600, QImage::Format_RGB32);
        picture.fill(QColor(120, 140, 160));
        const QString path = folder.filePath(str("photo.png"));
        ASSERT_TRUE(picture.save(path));
        VQFileCatalog& catalog = document->fileCatalog();
        ASSERT_TRUE(catalog.addFileEntry(path));
        catalog.clearSelection();
        catalog.setSelectionAtIndex(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(xid(window)); }));
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
        panel = window->findChild<PhotoView*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] { return !panel->photoImage().isNull(); }));
    }
    void TearDown() override {
        if (foreign)
            gDesktop.closeForeignWindow(foreign);
        if (controller)
            controller->setEditMode(0);
        SplashPanelController::sharedInstance()->hidePanel();
        closeEveryDocument();
        delegate.reset();
    }

    // A point of the shown photo that no other window covers, on the screen.
    QPoint clearPointOnPhoto() const {
        const Rect frame = panel->imageFrame();
        for (float fx : {0.5f, 0.8f, 0.2f})
            for (float fy : {0.5f, 0.2f, 0.8f}) {
                const QPoint local =
                    panel
                        ->widgetRectFromBounds({{frame.minX() + frame.width() * fx,
                                                 frame.minY() + frame.height() * fy},
                                                kZeroSize})
                        .topLeft()
                        .toPoint();
                const QPoint global = panel->mapToGlobal(local);
                bool covered = false;
                for (QWidget* other : QApplication::topLevelWidgets())
                    covered |= other != window && other->isVisible() &&
                               other->frameGeometry().contains(global);
                if (!covered)
                    return global;
            }
        ADD_FAILURE() << "the palettes cover the photo";
        return {};
    }
    // A real click on the photo, done once the photo has had the press.
    void clickThePhoto() {
        PressCounter counter(panel);
        const QPoint point = clearPointOnPhoto();
        ASSERT_TRUE(gDesktop.click(point.x(), point.y()));
        ASSERT_TRUE(waitFor([&] { return counter.presses > 0; }));
    }
    // Another catalog like the fixture's, in front.
    void openAnotherCatalog() {
        ASSERT_TRUE(choose(*delegate->mainMenu(), "newCatalogDocument:"));
        document = frontCatalog();
        ASSERT_NE(document, nullptr);
        controller = controllerOf(document);
        window = qobject_cast<QMainWindow*>(controller->window());
        VQFileCatalog& catalog = document->fileCatalog();
        ASSERT_TRUE(catalog.addFileEntry(folder.filePath(str("photo.png"))));
        catalog.clearSelection();
        catalog.setSelectionAtIndex(0);
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
        panel = window->findChild<PhotoView*>();
        ASSERT_TRUE(waitFor([&] { return !panel->photoImage().isNull(); }));
    }

    QTemporaryDir folder;
    TestHome account;
    std::unique_ptr<AppDelegate> delegate;
    CatalogDocument* document = nullptr;
    CatalogWindowController* controller = nullptr;
    QMainWindow* window = nullptr;
    PhotoView* panel = nullptr;
    uint32_t foreign = 0;
};

} // namespace

// The crop and caption palettes and the loupe belong to the catalog window:
// a click on the photo raises the window, and them with it.
TEST_F(DesktopSession, ModePalettesStayAboveTheirWindowWhenThePhotoIsClicked) {
    const struct {
        const char* action;
        std::function<QWidget*()> palette;
    } modes[] = {
        {"toggleCropMode:", [] { return CropController::sharedCropController()->window(); }},
        {"toggleRedEyeMode:",
         [] { return MagnifierController::sharedMagnifierController()->window(); }},
        {"toggleCaptionMode:",
         [] { return CaptionController::sharedCaptionController()->window(); }},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.action);
        ASSERT_TRUE(choose(*delegate->mainMenu(), mode.action));
        QWidget* palette = mode.palette();
        ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(xid(palette)); }));
        EXPECT_EQ(gDesktop.transientFor(xid(palette)), xid(window));
        EXPECT_TRUE(gDesktop.isAbove(xid(palette), xid(window)));

        clickThePhoto();
        EXPECT_NE(controller->editMode(), 0);
        EXPECT_TRUE(gDesktop.isViewable(xid(palette)));
        EXPECT_TRUE(gDesktop.isAbove(xid(palette), xid(window)));

        ASSERT_TRUE(choose(*delegate->mainMenu(), mode.action));
        ASSERT_TRUE(waitFor([&] { return !gDesktop.isViewable(xid(palette)); }));
    }
}

// A floating palette stays above its catalog window while the user works in
// it, hides while another application is in front and comes back with the
// application, and goes with its window when that is iconified.
TEST_F(DesktopSession, FloatingPalettesHideWithTheApplicationAndTheirWindow) {
    ASSERT_TRUE(choose(*delegate->mainMenu(), "adjustImage:"));
    QWidget* palette = PixelAdjusterController::sharedPixelAdjusterController()->window();
    ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(xid(palette)); }));
    EXPECT_EQ(gDesktop.transientFor(xid(palette)), xid(window));
    clickThePhoto();
    EXPECT_TRUE(gDesktop.isAbove(xid(palette), xid(window)));

    // Another application's window over the right part of the catalog window.
    const QRect frame = window->frameGeometry();
    foreign = gDesktop.showForeignWindow(frame.right() - 150, frame.top() + 60, 400, 300);
    ASSERT_NE(foreign, 0u);
    ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(foreign); }));
    ASSERT_TRUE(gDesktop.clickWindow(foreign, 300, 150));
    ASSERT_TRUE(
        waitFor([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    ASSERT_TRUE(waitFor([&] { return !gDesktop.isViewable(xid(palette)); }));
    EXPECT_TRUE(gDesktop.isAbove(foreign, xid(window)));

    // Back in the catalog window: the palette is back, above it.
    clickThePhoto();
    ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(xid(palette)); }));
    EXPECT_TRUE(gDesktop.isAbove(xid(window), foreign));
    EXPECT_TRUE(gDesktop.isAbove(xid(palette), xid(window)));

    ASSERT_TRUE(gDesktop.minimize(xid(window)));
    ASSERT_TRUE(waitFor([&] { return !gDesktop.isViewable(xid(window)); }));
    ASSERT_TRUE(waitFor([&] { return !gDesktop.isViewable(xid(palette)); }));

    // Iconified with that window, the palette comes up as itself for the next
    // catalog window, and leaves that window on the screen.
    const uint32_t iconified = xid(window);
    ASSERT_NO_FATAL_FAILURE(openAnotherCatalog());
    ASSERT_NE(xid(window), iconified);
    ASSERT_TRUE(waitFor([&] {
        return gDesktop.isViewable(xid(palette)) &&
               gDesktop.transientFor(xid(palette)) == xid(window);
    }));
    EXPECT_TRUE(gDesktop.isViewable(xid(window)));
    EXPECT_FALSE(gDesktop.netWmState(xid(window)).contains(str("_NET_WM_STATE_HIDDEN")));
    PixelAdjusterController::sharedPixelAdjusterController()->close();
}

// The About panel stacks like the application's other windows, below the
// window of another application the user brings forward, and a click on it
// puts it away.
TEST_F(DesktopSession, TheAboutPanelStaysBelowOtherApplicationsAndGoesAtAClick) {
    delegate->applicationDidBecomeActive();
    QWidget* about = SplashPanelController::sharedInstance()->panel();
    delegate->mainMenu()->aboutItem()->trigger();
    ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(xid(about)); }));
    EXPECT_FALSE(gDesktop.netWmState(xid(about)).contains(str("_NET_WM_STATE_ABOVE")));
    const QRect panelFrame = about->frameGeometry();
    foreign = gDesktop.showForeignWindow(panelFrame.right() - 100, panelFrame.top() + 40, 300, 200);
    ASSERT_NE(foreign, 0u);
    ASSERT_TRUE(waitFor([&] { return gDesktop.isViewable(foreign); }));
    // The user brings the other application forward, by its part beside the panel.
    ASSERT_TRUE(gDesktop.clickWindow(foreign, 250, 100));
    ASSERT_TRUE(waitFor([&] { return gDesktop.isAbove(foreign, xid(about)); }));

    // A click on the part of the panel left uncovered.
    ASSERT_TRUE(gDesktop.click(panelFrame.left() + 40, panelFrame.center().y()));
    ASSERT_TRUE(waitFor([&] { return !gDesktop.isViewable(xid(about)); }));
    EXPECT_FALSE(about->isVisible());
}
