#include "framework/editor/GeometryController.h"
#include "framework/editor/InspectorController.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/inspectors/VQGradientFillPanel.h"
#include "library/TemplateManagerWindowController.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WindowPlacement.h"
#include "support/CatalogViewSwitches.h"
#include "support/PalettePlaces.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Palette {
    const char* name;
    PaletteController* (*shared)();
    // Whether activate shows the window with no document to serve.
    bool showsWithoutDocument;
    PalettePlace place;
};

const Palette kPalettes[] = {
    {"enhancement",
     []() -> PaletteController* {
         return PixelAdjusterController::sharedPixelAdjusterController();
     },
     false, PalettePlace::TopRight},
    {"photo info",
     []() -> PaletteController* { return PhotoInfoWindowController::sharedPhotoInfoController(); },
     false, PalettePlace::RightBelowTop377},
    {"template manager",
     []() -> PaletteController* {
         return TemplateManagerWindowController::sharedTemplateManagerController();
     },
     true, PalettePlace::BottomRight},
    {"inspector",
     []() -> PaletteController* { return InspectorController::sharedInspectorController(); }, false,
     PalettePlace::TopRight},
    {"geometry",
     []() -> PaletteController* { return GeometryController::sharedGeometryController(); }, false,
     PalettePlace::Geometry},
    {"tool",
     []() -> PaletteController* { return ToolPaletteController::sharedToolPaletteController(); },
     false, PalettePlace::Tools},
    {"gradient",
     []() -> PaletteController* {
         return VQGradientFillPanel::sharedGradientFillPanelController();
     },
     false, PalettePlace::Centred},
};

// The template manager's services, as the application installs them at start.
class TemplateManagerServices : public ::testing::Environment {
public:
    void SetUp() override { _services = std::make_unique<CatalogViewSwitches>(); }
    void TearDown() override { _services.reset(); }

private:
    std::unique_ptr<CatalogViewSwitches> _services;
};

[[maybe_unused]] ::testing::Environment* const kTemplateManagerServices =
    ::testing::AddGlobalTestEnvironment(new TemplateManagerServices);

// The template manager window sets itself up before it first shows; the
// cases below are about showing, so that is done first.
void setUpTemplateManager() {
    TemplateManagerWindowController* manager =
        TemplateManagerWindowController::sharedTemplateManagerController();
    manager->loadWindow();
    ASSERT_EVENTUALLY(manager->isSetUpComplete());
}

} // namespace

TEST(SharedPalettes, OneInstanceEach) {
    QSet<PaletteController*> instances;
    QSet<QWidget*> windows;
    for (const Palette& palette : kPalettes) {
        PaletteController* first = palette.shared();
        ASSERT_NE(first, nullptr) << palette.name;
        EXPECT_EQ(palette.shared(), first) << palette.name << ": asked again, another one";
        instances.insert(first);
        windows.insert(first->window());
    }
    // Each palette is a controller and a window of its own.
    EXPECT_EQ(instances.size(), qsizetype(std::size(kPalettes)));
    EXPECT_EQ(windows.size(), qsizetype(std::size(kPalettes)));
    EXPECT_FALSE(windows.contains(nullptr));
}

TEST(SharedPalettes, ActivateHideAndClose) {
    setUpTemplateManager();
    for (const Palette& palette : kPalettes) {
        PaletteController* controller = palette.shared();
        QWidget* window = controller->window();

        controller->activate();
        EXPECT_TRUE(controller->isActivated()) << palette.name;
        EXPECT_EQ(window->isVisible(), palette.showsWithoutDocument) << palette.name;

        // Hiding keeps the wish; the user closing the window ends it.
        controller->hide();
        EXPECT_FALSE(window->isVisible()) << palette.name;
        EXPECT_TRUE(controller->isActivated()) << palette.name;
        controller->activate();
        controller->close();
        EXPECT_FALSE(window->isVisible()) << palette.name;
        EXPECT_FALSE(controller->isActivated()) << palette.name;
    }
}

TEST(SharedPalettes, DefaultPlaceOnFirstActivateAndOnReset) {
    setUpTemplateManager();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_FALSE(visible.isEmpty());
    for (const Palette& palette : kPalettes) {
        PaletteController* controller = palette.shared();
        QWidget* window = controller->window();
        controller->activate();
        // By the frame the window has, or will have once shown.
        const QRect frame = WindowPlacement::frameGeometry(*window);
        const QPoint home = palettePlace(palette.place, visible, frame.size(),
                                         QGuiApplication::primaryScreen()->geometry());
        EXPECT_EQ(frame.topLeft(), home) << palette.name;

        // Moved by the user, it stays put when activated again...
        window->move(home + QPoint(-40, 30));
        controller->activate();
        EXPECT_EQ(window->pos(), home + QPoint(-40, 30)) << palette.name;
    }
    // ...until the palettes are reset.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("ResetAllPalettes"));
    for (const Palette& palette : kPalettes) {
        const QRect frame = WindowPlacement::frameGeometry(*palette.shared()->window());
        EXPECT_EQ(frame.topLeft(), palettePlace(palette.place, visible, frame.size(),
                                                QGuiApplication::primaryScreen()->geometry()))
            << palette.name;
    }
}

namespace {

// A palette that serves the documents of one window.
class ServingPalette : public PaletteController {
public:
    ServingPalette() : PaletteController(QStringLiteral("Serving"), QSize(100, 80)) {}
    QWidget served;
    int document = 0;

protected:
    QPoint defaultOrigin(const QRect& visible, const QSize&) const override {
        return visible.topLeft();
    }
    const void* documentOfWindow(const void* window) const override {
        return window == &served ? &document : nullptr;
    }
};

} // namespace

TEST(SharedPalettes, FollowTheMainWindowTheyServe) {
    ServingPalette palette;
    QWidget other;
    EXPECT_FALSE(palette.isActivated());

    // Not wanted: a served window becoming main shows nothing.
    palette.mainWindowChanged(Notification(QStringLiteral("main"), &palette.served));
    EXPECT_EQ(palette.followedDocument(), &palette.document);
    EXPECT_FALSE(palette.window()->isVisible());

    // Wanted and a document to serve: shown.
    palette.activate();
    EXPECT_TRUE(palette.window()->isVisible());

    // Another kind of window changes nothing.
    palette.mainWindowResigned(Notification(QStringLiteral("resigned"), &other));
    EXPECT_TRUE(palette.window()->isVisible());

    // The served window gives up being main: hidden, still wanted, back with it.
    palette.mainWindowResigned(Notification(QStringLiteral("resigned"), &palette.served));
    EXPECT_EQ(palette.followedDocument(), nullptr);
    EXPECT_FALSE(palette.window()->isVisible());
    EXPECT_TRUE(palette.isActivated());
    palette.mainWindowChanged(Notification(QStringLiteral("main"), &palette.served));
    EXPECT_TRUE(palette.window()->isVisible());
}
