/*
 * Tests a preferences pane, loaded by name, that edits catalog window settings kept by the test
 * host and photo enhancement defaults kept in the standard user defaults. The fixture clears the
 * enhancement keys before and after each test and seeds the host with known window values, so each
 * test starts the same. The tests find controls by object name, drive them through clicks, keys
 * and typed text, and then read back what was stored. The current-size button is checked against
 * live catalog windows, which the pane recognises by document type.
 */
#include "PaneTestSupport.h"
#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Removed before and after each test, so no test sees another's values and a test can prove a key
// stays unwritten.
const char* const kEnhancementKeys[] = {"default_brightness", "default_saturation",
                                        "default_contrast", "default_sharpness",
                                        "default_live_preview"};

class CatalogPane : public ::testing::Test {
protected:
    // Members, including the loaded pane, are built before this body runs, so these seeded values
    // and any defaults a test sets later must still be what the pane shows.
    CatalogPane() {
        for (const char* name : kEnhancementKeys)
            defaults().removeObjectForKey(QString::fromLatin1(name));
        host.settings[PrefDocumentWindowWidth] = 700;
        host.settings[PrefDocumentWindowHeight] = 600;
        host.settings[PrefDocumentDrawerWidth] = 250;
        host.settings[PrefDocumentDrawerOpen] = true;
        host.settings[PrefRememberWindowSizeAndPos] = false;
        host.settings[PrefSimplifiedPrinting] = false;
        // Arrangement 1 and scale 0 are what make matrix cells 1 and 0 the checked ones in the
        // display test.
        host.settings[PrefLayoutArrangementMode] = 1;
        host.settings[PrefLayoutScaleMode] = 0;
    }
    // Clears keys the pane wrote through to the shared defaults file, so nothing outlives the
    // test.
    ~CatalogPane() override {
        for (const char* name : kEnhancementKeys)
            defaults().removeObjectForKey(QString::fromLatin1(name));
    }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    static QVariant stored(const char* name) {
        return defaults().objectForKey(QString::fromLatin1(name));
    }

    QLineEdit* field(const char* name) { return control<QLineEdit>(*pane, name); }
    QSlider* slider(const char* name) { return control<QSlider>(*pane, name); }
    QPushButton* button(const char* name) { return control<QPushButton>(*pane, name); }
    // Return follows the typed text because the tests expect the value to be stored only once the
    // entry is committed.
    void type(QLineEdit* target, const QString& text) {
        target->clear();
        QTest::keyClicks(target, text);
        QTest::keyClick(target, Qt::Key_Return);
    }

    // Declared before the pane so the host exists while the pane loads and is destroyed after it.
    TestHost host;
    std::unique_ptr<SS_PreferencePaneProtocol> pane = loadPane(QStringLiteral("CatalogPane"));
};

TEST_F(CatalogPane, ShowsTheStoredSettings) {
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->paneToolTip(), QStringLiteral("Defaults for catalog windows and photos"));
    QWidget* view = pane->mainView();
    ASSERT_NE(view, nullptr);
    // Repeated calls must hand back the same widget rather than build a new one.
    EXPECT_EQ(pane->mainView(), view) << "one view, however often asked";
    EXPECT_TRUE(view->isAncestorOf(field("_windowWidthField")));
    EXPECT_EQ(field("_windowWidthField")->text(), QStringLiteral("700"));
    EXPECT_EQ(field("_windowHeightField")->text(), QStringLiteral("600"));
    EXPECT_EQ(field("_windowDrawerWidthField")->text(), QStringLiteral("250"));
    EXPECT_TRUE(control<QCheckBox>(*pane, "_showDrawerOnOpenSwitch")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*pane, "_rememberSizeAndPosSwitch")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(*pane, "_arrangementMatrixCell1")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(*pane, "_scalingMatrixCell0")->isChecked());
}

TEST_F(CatalogPane, ASmallWidthIsRaisedAndRestoreStoresTheFactoryValues) {
    ASSERT_NE(pane, nullptr);
    // A width of 400 is raised to 600, and the field is rewritten to match what was stored.
    type(field("_windowWidthField"), QStringLiteral("400"));
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentWindowWidth), 600);
    EXPECT_EQ(field("_windowWidthField")->text(), QStringLiteral("600"));
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentWindowHeight), 600);

    control<QAbstractButton>(*pane, "_scalingMatrixCell2")->click();
    EXPECT_EQ(host.preferencesIntFor(PrefLayoutScaleMode), 2);

    // Restore stores the factory size of 600 x 528 with a 200 drawer, whatever was there before.
    QTest::mouseClick(button("_windowRestoreSizeButton"), Qt::LeftButton);
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentWindowWidth), 600);
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentWindowHeight), 528);
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentDrawerWidth), 200);
    EXPECT_EQ(field("_windowHeightField")->text(), QStringLiteral("528"));
}

TEST_F(CatalogPane, MissingEnhancementKeysShowNeutralControlsAndStayUnwritten) {
    ASSERT_NE(pane, nullptr);
    // With no stored keys, the slider's neutral point of 100 shows as a change of 0, while
    // sharpness starts at 0.
    EXPECT_EQ(slider("_brightnessSlider")->value(), 100);
    EXPECT_EQ(field("_brightnessField")->text(), QStringLiteral("0"));
    EXPECT_EQ(slider("_contrastSlider")->value(), 100);
    EXPECT_EQ(slider("_sharpnessSlider")->value(), 0);
    EXPECT_FALSE(control<QCheckBox>(*pane, "_livePreviewSwitch")->isChecked());
    for (const char* name : kEnhancementKeys)
        EXPECT_FALSE(stored(name).isValid()) << name;

    // Slider 150 shows as +50 and is stored as 150 / 100 = 1.5. The first write also stores the
    // other enhancements at their neutral values.
    slider("_brightnessSlider")->setValue(150);
    EXPECT_EQ(field("_brightnessField")->text(), QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(stored("default_brightness").toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(stored("default_contrast").toDouble(), 1.0);
    EXPECT_EQ(stored("default_live_preview").toInt(), 0);

    // Typing -30 gives slider 100 - 30 = 70 and stored 0.7. This is compared within a tolerance
    // because 70 / 100 is not exact in binary.
    type(field("_contrastField"), QStringLiteral("-30"));
    EXPECT_EQ(slider("_contrastSlider")->value(), 70);
    EXPECT_NEAR(stored("default_contrast").toDouble(), 0.7, 1e-9);

    // Written straight through: a fresh store over the same file sees them.
    UserDefaults reread(UserDefaults::standardFilePath());
    EXPECT_DOUBLE_EQ(reread.objectForKey(QStringLiteral("default_brightness")).toDouble(), 1.5);
}

TEST_F(CatalogPane, StoredEnhancementsAreShownAsPercentChanges) {
    // Stored 1.25 becomes slider 125 and a shown change of 25. Sharpness is shown as stored, with
    // no scaling.
    defaults().setObjectForKey(1.25, QStringLiteral("default_saturation"));
    defaults().setObjectForKey(5, QStringLiteral("default_sharpness"));
    defaults().setObjectForKey(1, QStringLiteral("default_live_preview"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(slider("_saturationSlider")->value(), 125);
    EXPECT_EQ(field("_saturationField")->text(), QStringLiteral("25"));
    EXPECT_EQ(slider("_sharpnessSlider")->value(), 5);
    EXPECT_TRUE(control<QCheckBox>(*pane, "_livePreviewSwitch")->isChecked());
}

// Sharpness runs from 0 to 8 wherever photos take it: the slider's far end is
// the strongest sharpening, and every step of the slider is one of sharpness.
TEST_F(CatalogPane, TheSharpnessSliderCoversTheSharpnessPhotosTake) {
    ASSERT_NE(pane, nullptr);
    QSlider* sharpness = slider("_sharpnessSlider");
    sharpness->setFocus();
    // End, Left and Home move the slider to its maximum, one step down and its minimum, which are
    // stored as 8, 7 and 0.
    QTest::keyClick(sharpness, Qt::Key_End);
    EXPECT_EQ(stored("default_sharpness").toInt(), 8);
    QTest::keyClick(sharpness, Qt::Key_Left);
    EXPECT_EQ(stored("default_sharpness").toInt(), 7);
    QTest::keyClick(sharpness, Qt::Key_Home);
    EXPECT_EQ(stored("default_sharpness").toInt(), 0);
}

TEST_F(CatalogPane, StoredEnhancementsBeyondTheirRangeShowAtItsEndAndNoNumberAsNone) {
    // A string that parses to no number shows as neutral (0 / 100), 1e300 is clamped to the top
    // (+100 / 200), and -4.0 to the bottom (-100 / 0).
    defaults().setObjectForKey(QStringLiteral("nan"), QStringLiteral("default_saturation"));
    defaults().setObjectForKey(QStringLiteral("1e300"), QStringLiteral("default_brightness"));
    defaults().setObjectForKey(-4.0, QStringLiteral("default_contrast"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(field("_saturationField")->text(), QStringLiteral("0"));
    EXPECT_EQ(slider("_saturationSlider")->value(), 100);
    EXPECT_EQ(field("_brightnessField")->text(), QStringLiteral("100"));
    EXPECT_EQ(slider("_brightnessSlider")->value(), 200);
    EXPECT_EQ(field("_contrastField")->text(), QStringLiteral("-100"));
    EXPECT_EQ(slider("_contrastSlider")->value(), 0);
}

TEST_F(CatalogPane, TheCurrentSizeButtonFollowsACatalogWindow) {
    ASSERT_NE(pane, nullptr);
    QPushButton* current = button("_windowCurrentSizeButton");
    // Disabled while no catalog window is open.
    EXPECT_FALSE(current->isEnabled());

    // The pane knows a catalog by its document type.
    Document document;
    // Without this type the window would not count, as the last test shows.
    document.setFileType(QStringLiteral("Photo Catalog"));
    auto* window = new QMainWindow;
    auto* content = new QWidget;
    window->setCentralWidget(content);
    auto* controller = new WindowController(window);
    document.addWindowController(controller);
    window->resize(810, 640);
    window->show();
    // Polled because the button is enabled only after the window is shown and events are
    // processed.
    ASSERT_TRUE(waitFor([&] { return current->isEnabled(); }));

    // Without a drawer the drawer width is 200.
    QTest::mouseClick(current, Qt::LeftButton);
    // The stored size is that of the central widget, not the window frame.
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentWindowWidth), content->width());
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentWindowHeight), content->height());
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentDrawerWidth), 200);

    auto* drawer = new QDockWidget(window);
    window->addDockWidget(Qt::RightDockWidgetArea, drawer);
    drawer->show();
    // Gives the dock a moment to be laid out before its width is read.
    QTest::qWait(10);
    QTest::mouseClick(current, Qt::LeftButton);
    EXPECT_EQ(host.preferencesIntFor(PrefDocumentDrawerWidth), drawer->width());

    window->close();
    // Closing the only catalog window disables the button again.
    EXPECT_TRUE(waitFor([&] { return !current->isEnabled(); }));
}

TEST_F(CatalogPane, AWindowOfAnotherDocumentLeavesTheButtonDisabled) {
    ASSERT_NE(pane, nullptr);
    Document document;
    // No file type is set, so this document is not a catalog.
    auto* controller = new WindowController(new QMainWindow);
    document.addWindowController(controller);
    controller->window()->show();
    // Lets events run so a wrongly enabled button would show up before the check.
    QTest::qWait(20);
    EXPECT_FALSE(button("_windowCurrentSizeButton")->isEnabled());
}

} // namespace
