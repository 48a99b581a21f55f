/*
 * Tests CatalogDocument on its own, without a window or document controller: it owns a file
 * catalog that points back to it, it stores its decode flag as given, it reads its enhancement
 * defaults from user-defaults text, and it registers undo actions for changes to its own defaults
 * and print settings. It also hands its defaults to new catalog entries. Members are built in
 * declaration order, so the test home and host exist before the document. The standard user
 * defaults are shared across the whole process, so SetUp clears the keys these tests write.
 */
#include "documents/CatalogDocument.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"
#include "support/TestHost.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class CatalogDocumentTest : public ::testing::Test {
protected:
    // Clears the four enhancement keys so that each test starts from the built-in values
    // (sharpness 0, the others 1.0). Without this, a value stored by an earlier test would persist
    // in the process-wide defaults.
    void SetUp() override {
        for (const char* key : {kDefaultSharpnessKey, kDefaultContrastKey, kDefaultSaturationKey,
                                kDefaultBrightnessKey})
            defaults().removeObjectForKey(QString::fromLatin1(key));
    }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

    TestHome home;
    TestHost host;
    CatalogDocument document;
};

} // namespace

// The catalog's document() must be this very object, and a new document starts with no entries.
TEST_F(CatalogDocumentTest, OwnsItsCatalog) {
    EXPECT_EQ(document.fileCatalog().document(), &document);
    EXPECT_EQ(document.fileCatalog().fileCount(), 0);
}

TEST_F(CatalogDocumentTest, TheDecodeFlagIsStoredAsGiven) {
    EXPECT_FALSE(document.modifiedOnDecode());
    for (const bool flag : {true, false, true}) {
        document.setModifiedOnDecode(flag);
        EXPECT_EQ(document.modifiedOnDecode(), flag);
    }
}

// The getters read the stored text each time they are called, so the same document picks up new
// values without being rebuilt. For example, "1.25" under the contrast key reads back as 1.25f,
// and "3" under the sharpness key reads back as the integer 3.
TEST_F(CatalogDocumentTest, EnhancementDefaultsComeFromTheUserDefaultsTexts) {
    EXPECT_EQ(document.defaultSharpness(), 0);
    EXPECT_EQ(document.defaultContrast(), 1.0f);
    EXPECT_EQ(document.defaultSaturation(), 1.0f);
    EXPECT_EQ(document.defaultBrightness(), 1.0f);
    defaults().setObjectForKey(QStringLiteral("3"), QString::fromLatin1(kDefaultSharpnessKey));
    defaults().setObjectForKey(QStringLiteral("1.25"), QString::fromLatin1(kDefaultContrastKey));
    defaults().setObjectForKey(QStringLiteral("0.5"), QString::fromLatin1(kDefaultSaturationKey));
    defaults().setObjectForKey(QStringLiteral("2"), QString::fromLatin1(kDefaultBrightnessKey));
    EXPECT_EQ(document.defaultSharpness(), 3);
    EXPECT_EQ(document.defaultContrast(), 1.25f);
    EXPECT_EQ(document.defaultSaturation(), 0.5f);
    EXPECT_EQ(document.defaultBrightness(), 2.0f);
}

// Grouping by event is turned off so the three setters fall into one explicit group, which a
// single undo reverts as a whole. The expected action name is that of the last setter in the
// group. Contrast is first stored as 1.25 so that undoing back to the app defaults shows a value
// other than 1.0.
TEST_F(CatalogDocumentTest, OwnDefaultsAreUndoable) {
    defaults().setObjectForKey(QStringLiteral("1.25"), QString::fromLatin1(kDefaultContrastKey));
    UndoManager& undo = *document.undoManager();
    undo.setGroupsByEvent(false);
    undo.beginUndoGrouping();
    document.setUsesAppEnhancementDefaults(false);
    document.setDefaultContrast(1.5f);
    document.setDefaultSharpness(2);
    undo.endUndoGrouping();
    EXPECT_EQ(document.defaultContrast(), 1.5f);
    EXPECT_EQ(document.defaultSharpness(), 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Default Sharpness"));

    undo.beginUndoGrouping();
    document.setDefaultBrightness(1.0f); // unchanged: nothing registered
    undo.endUndoGrouping();
    // The brightness group registered nothing, so this undo reverts the first group. The flag
    // returns to true, and contrast again reads 1.25 from the user defaults.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(document.usesAppEnhancementDefaults());
    EXPECT_EQ(document.defaultContrast(), 1.25f);
    // Redo reapplies the whole group, so the document's own contrast of 1.5 comes back.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(document.defaultContrast(), 1.5f);
}

TEST_F(CatalogDocumentTest, NewEntriesTakeTheDocumentsDefaults) {
    // Registration is disabled so the setters below queue no undo actions, leaving only their
    // effect on new entries to check.
    document.undoManager()->disableUndoRegistration();
    document.setUsesAppEnhancementDefaults(false);
    document.setDefaultSaturation(1.75f);
    document.fileCatalog().addURLEntry(QUrl(QStringLiteral("http://127.0.0.1:1/a.png")));
    const VQFileCatalogEntryRef record = document.fileCatalog().entryAtIndex(0);
    ASSERT_TRUE(record);
    // The entry's record takes the document's own saturation of 1.75 while keeping sharpness 0
    // from the unset default. This shows that new entries copy the document's values at the moment
    // they are added.
    EXPECT_EQ(record->value(entryKey<kEntrySaturationKey>()), QVariant(1.75f));
    EXPECT_EQ(record->value(entryKey<kEntrySharpnessKey>()), QVariant(0));
    // Lets events posted while adding the URL entry run before the fixture is destroyed.
    QCoreApplication::processEvents();
}

// The print settings are read from the host when a document is built, so a second document, fresh,
// is made after they are set; the fixture's document was built earlier. The five setters in one
// group make one action named "Print Settings" and raise the change count by one.
TEST_F(CatalogDocumentTest, PrintSettingsStartFromTheStoredOnesAndAreUndoable) {
    host.settings[PrefPrintMirroredEnabled] = true;
    host.settings[PrefPrintSkipEmptyPrintAreasEnabled] = true;
    host.settings[PrefPrintLimitEnabled] = true;
    host.settings[PrefPrintLimitType] = 1;
    host.settings[PrefPrintLimitResolution] = 300;
    CatalogDocument fresh;
    EXPECT_TRUE(fresh.printMirrorImage());
    EXPECT_TRUE(fresh.printSkipEmptyPrintAreas());
    EXPECT_TRUE(fresh.printLimitEnabled());
    EXPECT_EQ(fresh.printLimitType(), 1);
    EXPECT_EQ(fresh.printLimitDPI(), 300);

    UndoManager& undo = *fresh.undoManager();
    undo.setGroupsByEvent(false);
    undo.beginUndoGrouping();
    fresh.setPrintMirrorImage(false);
    fresh.setPrintSkipEmptyPrintAreas(false);
    fresh.setPrintLimitEnabled(false);
    fresh.setPrintLimitType(0);
    fresh.setPrintLimitDPI(150);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Print Settings"));
    // The whole group counts as a single change, so five setters give a change count of 1, not 5.
    EXPECT_EQ(fresh.changeCount(), 1);
    // Unchanged values register nothing.
    undo.beginUndoGrouping();
    fresh.setPrintLimitDPI(150);
    fresh.setPrintMirrorImage(false);
    undo.endUndoGrouping();
    EXPECT_EQ(fresh.changeCount(), 1);

    // One undo restores all five stored values and brings the change count back to 0, marking the
    // document unedited again.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(fresh.printMirrorImage());
    EXPECT_TRUE(fresh.printSkipEmptyPrintAreas());
    EXPECT_TRUE(fresh.printLimitEnabled());
    EXPECT_EQ(fresh.printLimitType(), 1);
    EXPECT_EQ(fresh.printLimitDPI(), 300);
    EXPECT_EQ(fresh.changeCount(), 0);
}
