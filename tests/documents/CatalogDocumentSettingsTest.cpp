/*
 * Checks the catalog document's undoable print and enhancement settings, their action names, their
 * notices and the clamping of their values. Two static tables describe each setting as a setter, a
 * getter, a start value, a different value and the notice its change should post. Shared helpers
 * run every row through a change, an undo and a redo, or through setting the value it already has.
 * Notices counts the document's notifications by name and drains the event loop before each read,
 * because the document queues its notices. SetUp removes the stored enhancement defaults and all
 * templates, then leaves the document with an empty undo stack and a cleared change count.
 */
#include "documents/CatalogDocument.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Counts the document's notices by name, as they are posted.
class Notices {
public:
    // Registers under this object as key with an empty name and the document as the object, and
    // counts each notice it receives by its name.
    explicit Notices(const CatalogDocument& document) {
        NotificationCenter::defaultCenter().addObserver(
            this, QString(), static_cast<const void*>(&document),
            [this](const Notification& n) { ++counts[n.name()]; });
    }
    // The observer is removed before the lambda's captured this stops being valid.
    ~Notices() { NotificationCenter::defaultCenter().removeObserver(this); }
    // Queued notices only arrive when the event loop turns, so each read drains first.
    int posted(const char* name) {
        drainEvents();
        return counts.value(str(name));
    }
    int total() {
        drainEvents();
        int sum = 0;
        // std::as_const keeps the range-for from detaching the implicitly shared QHash.
        for (int n : std::as_const(counts))
            sum += n;
        return sum;
    }
    void clear() {
        drainEvents();
        counts.clear();
    }
    QHash<QString, int> counts;
};

// One undoable setting: how to set it, read it, the value it starts from and a
// different one, and the notice that a change queues (none for most).
struct Setting {
    const char* name;
    const char* action;
    std::function<void(CatalogDocument&, double)> set;
    std::function<double(CatalogDocument&)> get;
    // Must equal what the document reads at construction, which SetUp arranges through the host
    // settings.
    double start;
    double changed;
    // Null means no notice of any name may be posted over the change, undo and redo.
    const char* notice;
};

const QList<Setting>& settings() {
    // Start values match SetUp's host settings: modes 1, print-to-disk resolution 150 with no
    // mirroring, print mirroring on, skipping off, limit on with type 1 at 240 dpi; app
    // enhancement defaults start on.
    static const QList<Setting> table{
        {"scale mode", "SCALE_MODE", [](auto& d, double v) { d.setPrintScaleMode(int(v)); },
         [](auto& d) { return double(d.getPrintScaleMode()); }, 1, 2, kScaleModeChangedNotify},
        {"arrangement", "ARRANGE_MODE",
         [](auto& d, double v) { d.setPrintArrangementMode(int(v)); },
         [](auto& d) { return double(d.getPrintArrangementMode()); }, 1, 2,
         kArrangementModeChangedNotify},
        {"ptd resolution", "PTD_SETTING", [](auto& d, double v) { d.setPtdResolution(int(v)); },
         [](auto& d) { return double(d.ptdResolution()); }, 150, 300, nullptr},
        {"ptd mirror", "PTD_SETTING", [](auto& d, double v) { d.setPtdMirrorImage(v != 0); },
         [](auto& d) { return double(d.ptdMirrorImage()); }, 0, 1, nullptr},
        {"print mirror", "PRINT_SETTING", [](auto& d, double v) { d.setPrintMirrorImage(v != 0); },
         [](auto& d) { return double(d.printMirrorImage()); }, 1, 0, nullptr},
        {"skip empty", "PRINT_SETTING",
         [](auto& d, double v) { d.setPrintSkipEmptyPrintAreas(v != 0); },
         [](auto& d) { return double(d.printSkipEmptyPrintAreas()); }, 0, 1, nullptr},
        {"limit enabled", "PRINT_SETTING",
         [](auto& d, double v) { d.setPrintLimitEnabled(v != 0); },
         [](auto& d) { return double(d.printLimitEnabled()); }, 1, 0, nullptr},
        {"limit type", "PRINT_SETTING", [](auto& d, double v) { d.setPrintLimitType(int(v)); },
         [](auto& d) { return double(d.printLimitType()); }, 1, 0, nullptr},
        {"limit dpi", "PRINT_SETTING", [](auto& d, double v) { d.setPrintLimitDPI(int(v)); },
         [](auto& d) { return double(d.printLimitDPI()); }, 240, 600, nullptr},
        {"app defaults", "DEF_USAGE",
         [](auto& d, double v) { d.setUsesAppEnhancementDefaults(v != 0); },
         [](auto& d) { return double(d.usesAppEnhancementDefaults()); }, 1, 0,
         kPixelEnhancemntChangedNotify},
    };
    return table;
}

// The document's own enhancement values, read with the application's defaults off.
const QList<Setting>& enhancements() {
    // Start values are 0 for sharpness and 1 for the three factors, as read once app defaults are
    // off and no user default is stored.
    static const QList<Setting> table{
        {"sharpness", "DEF_SHARPNESS", [](auto& d, double v) { d.setDefaultSharpness(int(v)); },
         [](auto& d) { return double(d.defaultSharpness()); }, 0, 4, kPixelEnhancemntChangedNotify},
        {"contrast", "DEF_CONTRAST", [](auto& d, double v) { d.setDefaultContrast(float(v)); },
         [](auto& d) { return double(d.defaultContrast()); }, 1, 1.5,
         kPixelEnhancemntChangedNotify},
        {"saturation", "DEF_SATURATION",
         [](auto& d, double v) { d.setDefaultSaturation(float(v)); },
         [](auto& d) { return double(d.defaultSaturation()); }, 1, 0.5,
         kPixelEnhancemntChangedNotify},
        {"brightness", "DEF_BRIGHTNESS",
         [](auto& d, double v) { d.setDefaultBrightness(float(v)); },
         [](auto& d) { return double(d.defaultBrightness()); }, 1, 1.25,
         kPixelEnhancemntChangedNotify},
    };
    return table;
}

class CatalogDocumentSettings : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Without these keys, enhancement reads fall back to their built-in values.
        for (const char* key : {kDefaultSharpnessKey, kDefaultContrastKey, kDefaultSaturationKey,
                                kDefaultBrightnessKey, kDefaultTemplateFileNameKey})
            defaults.removeObjectForKey(str(key));
        // No templates installed: the mapper has no master.
        QDir(NewTemplateManager::sharedTemplateManager()->templatesFolderPath())
            .removeRecursively();
        // After the folder is deleted, the rescan leaves the library with no templates, so no
        // master template exists.
        NewTemplateManager::sharedTemplateManager()->scanForChanges();
        host.settings[PrefLayoutScaleMode] = 1;
        host.settings[PrefLayoutArrangementMode] = 1;
        host.settings[PrefPTDResolution] = 150;
        host.settings[PrefPTDMirroredEnabled] = false;
        host.settings[PrefPrintMirroredEnabled] = true;
        host.settings[PrefPrintSkipEmptyPrintAreasEnabled] = false;
        host.settings[PrefPrintLimitEnabled] = true;
        host.settings[PrefPrintLimitType] = 1;
        host.settings[PrefPrintLimitResolution] = 240;
        // The document takes the host settings above when it is made.
        document = std::make_unique<CatalogDocument>();
        drainEvents();
        // Setup work is cleared so each test starts with nothing to undo and a change count of 0.
        document->undoManager()->removeAllActions();
        document->updateChangeCount(Document::ChangeCleared);
    }
    void TearDown() override {
        document.reset();
        drainEvents();
    }

    // Changes the setting in an event pass of its own, then undoes and redoes it.
    void expectUndoableStep(const Setting& s) {
        SCOPED_TRACE(s.name);
        CatalogDocument& d = *document;
        UndoManager* undo = d.undoManager();
        ASSERT_EQ(s.get(d), s.start);
        Notices notices(d);
        const int changes = d.changeCount();
        s.set(d, s.changed);
        EXPECT_EQ(s.get(d), s.changed);
        // The action name is checked at once, while the change count is checked only after the
        // event pass.
        EXPECT_EQ(undo->undoActionName(), localizedString(str(s.action)));
        drainEvents();
        EXPECT_EQ(d.changeCount(), changes + 1);
        ASSERT_TRUE(undo->undo());
        EXPECT_EQ(s.get(d), s.start);
        EXPECT_EQ(undo->redoActionName(), localizedString(str(s.action)));
        // Undo takes the change count back to where it started.
        EXPECT_EQ(d.changeCount(), changes);
        ASSERT_TRUE(undo->redo());
        EXPECT_EQ(s.get(d), s.changed);
        EXPECT_EQ(undo->undoActionName(), localizedString(str(s.action)));
        // Notices are counted only at the end, after change, undo and redo, so any notice from
        // those three steps is included.
        if (s.notice) {
            EXPECT_GE(notices.posted(s.notice), 1);
        } else {
            EXPECT_EQ(notices.total(), 0);
        }
    }

    // Setting the value a row already holds must leave no undo step, no change count and no
    // notice.
    void expectNothingForTheSameValue(const Setting& s) {
        SCOPED_TRACE(s.name);
        CatalogDocument& d = *document;
        Notices notices(d);
        s.set(d, s.start);
        drainEvents();
        EXPECT_EQ(s.get(d), s.start);
        EXPECT_FALSE(d.undoManager()->canUndo());
        // 0 holds because SetUp cleared the count and no earlier row changed anything.
        EXPECT_EQ(d.changeCount(), 0);
        EXPECT_EQ(notices.total(), 0);
    }

    TestHost host;
    std::unique_ptr<CatalogDocument> document;
};

} // namespace

TEST_F(CatalogDocumentSettings, EachSettingUndoesAndRedoesUnderItsActionName) {
    // All rows run on one document in sequence, and each row ends in its changed state, so every
    // row must touch a setting that no earlier row changes.
    for (const Setting& s : settings())
        expectUndoableStep(s);
}

TEST_F(CatalogDocumentSettings, EachOwnEnhancementValueUndoesAndRedoesUnderItsActionName) {
    // App defaults are turned off with registration suspended, so this switch is not an undo step
    // and the enhancement rows read the document's own values.
    document->undoManager()->disableUndoRegistration();
    document->setUsesAppEnhancementDefaults(false);
    document->undoManager()->enableUndoRegistration();
    for (const Setting& s : enhancements())
        expectUndoableStep(s);
}

TEST_F(CatalogDocumentSettings, AnEqualValueRegistersAndPostsNothing) {
    for (const Setting& s : settings())
        expectNothingForTheSameValue(s);
    for (const Setting& s : enhancements())
        expectNothingForTheSameValue(s);
}

TEST_F(CatalogDocumentSettings, EveryActionNameHasAText) {
    // Each action key must have a real entry in the strings table, neither empty nor the key
    // echoed back.
    for (const char* action :
         {kTemplateChangeAction, kPanelSwitchAction, kScaleModeAction, kArrangeModeAction,
          kPtdSettingAction, kPrintSettingAction, kDefUsageAction, kDefSharpnessAction,
          kDefContrastAction, kDefSaturationAction, kDefBrightnessAction}) {
        const QString text = localizedString(str(action));
        EXPECT_FALSE(text.isEmpty()) << action;
        EXPECT_NE(text, str(action)) << action;
    }
}

TEST_F(CatalogDocumentSettings, ModeNoticesArriveOnceForSeveralChangesInOnePass) {
    Notices notices(*document);
    // Four changes in one pass post each mode notice once, with nothing for enhancements.
    document->setPrintScaleMode(0);
    document->setPrintScaleMode(2);
    document->setPrintArrangementMode(0);
    document->setPrintArrangementMode(2);
    // Queued: nothing before the event loop turns.
    EXPECT_TRUE(notices.counts.isEmpty());
    EXPECT_EQ(notices.posted(kScaleModeChangedNotify), 1);
    EXPECT_EQ(notices.posted(kArrangementModeChangedNotify), 1);
    EXPECT_EQ(notices.posted(kPixelEnhancemntChangedNotify), 0);
    // The mapper, made on first use, follows.
    EXPECT_EQ(document->templateMapper()->scalingMode(), 2);
    EXPECT_EQ(document->templateMapper()->layoutMode(), 2);
}

TEST_F(CatalogDocumentSettings, OnlyTheNumberFormsOfEnhancementSettersPostTheirNotice) {
    Notices notices(*document);
    document->setUsesAppEnhancementDefaults(false);
    // The plain setters post nothing even after the event pass.
    document->setDefaultContrast(1.5f);
    EXPECT_EQ(notices.posted(kPixelEnhancemntChangedNotify), 0);
    document->setDefaultContrastNumber(1.25f);
    document->setDefaultSharpnessNumber(3);
    document->setDefaultSaturationNumber(0.5f);
    document->setDefaultBrightnessNumber(0.75f);
    // Five number-form calls in one pass give a single notice.
    document->setUsesAppEnhancementDefaultsNumber(true);
    EXPECT_EQ(notices.posted(kPixelEnhancemntChangedNotify), 1);
    EXPECT_TRUE(document->usesAppEnhancementDefaults());
}

TEST_F(CatalogDocumentSettings, APanelAboveOneIsNotStoredButStillRegistersAStep) {
    UndoManager* undo = document->undoManager();
    // 2 is not stored, yet an undo step under the panel action is still registered.
    document->setCurrentPanel(2);
    EXPECT_EQ(document->currentPanel(), DocumentPanelPhotograph);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), localizedString(str(kPanelSwitchAction)));
    drainEvents();
    document->setCurrentPanel(DocumentPanelLayout);
    EXPECT_EQ(document->currentPanel(), DocumentPanelLayout);
    // -1 is ignored as well.
    document->setCurrentPanel(-1);
    EXPECT_EQ(document->currentPanel(), DocumentPanelLayout);
    // Undo asks the window to switch; without a window it changes nothing.
    drainEvents();
    // Undo succeeds, but with no window to switch the stored panel stays Layout.
    EXPECT_TRUE(undo->undo());
    EXPECT_EQ(document->currentPanel(), DocumentPanelLayout);
}

TEST_F(CatalogDocumentSettings, SettingsAreTakenWhenTheDocumentIsMade) {
    EXPECT_EQ(document->getPrintScaleMode(), 1);
    EXPECT_EQ(document->getPrintArrangementMode(), 1);
    EXPECT_EQ(document->ptdResolution(), 150);
    EXPECT_FALSE(document->ptdMirrorImage());
    EXPECT_TRUE(document->printMirrorImage());
    EXPECT_FALSE(document->printSkipEmptyPrintAreas());
    EXPECT_TRUE(document->printLimitEnabled());
    EXPECT_EQ(document->printLimitType(), 1);
    EXPECT_EQ(document->printLimitDPI(), 240);
    EXPECT_EQ(document->currentPanel(), DocumentPanelPhotograph);

    // Host settings changed after construction don't reach the existing document; only a document
    // made later takes them.
    host.settings[PrefLayoutScaleMode] = 0;
    host.settings[PrefPTDResolution] = 600;
    host.settings[PrefPTDMirroredEnabled] = true;
    host.settings[PrefPrintLimitResolution] = 72;
    EXPECT_EQ(document->getPrintScaleMode(), 1);
    EXPECT_EQ(document->ptdResolution(), 150);
    EXPECT_FALSE(document->ptdMirrorImage());
    EXPECT_EQ(document->printLimitDPI(), 240);
    CatalogDocument later;
    EXPECT_EQ(later.getPrintScaleMode(), 0);
    EXPECT_EQ(later.ptdResolution(), 600);
    EXPECT_TRUE(later.ptdMirrorImage());
}

TEST_F(CatalogDocumentSettings, APrintToDiskResolutionOfNoneBecomes72AndIsKept) {
    // A stored resolution of 0 is read as 72 at construction.
    host.settings[PrefPTDResolution] = 0;
    CatalogDocument fresh;
    EXPECT_EQ(fresh.ptdResolution(), 72);
    // Kept: a later setting does not replace it.
    host.settings[PrefPTDResolution] = 300;
    EXPECT_EQ(fresh.ptdResolution(), 72);
}

TEST_F(CatalogDocumentSettings, WithAppDefaultsTheContrastFollowsTheUserDefault) {
    document->undoManager()->disableUndoRegistration();
    document->setUsesAppEnhancementDefaults(false);
    // Registration stays off, so these switches leave nothing on the undo stack.
    document->setDefaultContrast(1.75f);
    document->setUsesAppEnhancementDefaults(true);
    // With app defaults on, no stored user default gives 1.0; the string "0.8" once stored gives
    // 0.8.
    EXPECT_EQ(document->defaultContrast(), 1.0f);
    UserDefaults::standardUserDefaults().setObjectForKey(str("0.8"), str(kDefaultContrastKey));
    EXPECT_EQ(document->defaultContrast(), 0.8f);
    document->setUsesAppEnhancementDefaults(false);
    // Turning app defaults off brings back the document's own 1.75.
    EXPECT_EQ(document->defaultContrast(), 1.75f);
}

TEST_F(CatalogDocumentSettings, EnhancementDefaultsOutOfRangeOrEndlessAreNotTakenAsTheyStand) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const struct {
        const char* stored;
        float factor;
        int sharpness;
    } cases[] = {
        {"nan", 1.0f, 0}, {"inf", 1.0f, 0}, {"1e300", 2.0f, 8}, {"-5", 0.0f, 0}, {"1.5", 1.5f, 1}};
    for (const auto& c : cases) {
        for (const char* key : {kDefaultContrastKey, kDefaultSaturationKey, kDefaultBrightnessKey,
                                kDefaultSharpnessKey})
            defaults.setObjectForKey(str(c.stored), str(key));
        EXPECT_EQ(document->defaultContrast(), c.factor) << c.stored;
        EXPECT_EQ(document->defaultSaturation(), c.factor) << c.stored;
        EXPECT_EQ(document->defaultBrightness(), c.factor) << c.stored;
        EXPECT_EQ(document->defaultSharpness(), c.sharpness) << c.stored;
    }
    // The stored strings are removed so they don't reach later tests.
    for (const char* key :
         {kDefaultContrastKey, kDefaultSaturationKey, kDefaultBrightnessKey, kDefaultSharpnessKey})
        defaults.removeObjectForKey(str(key));
}

TEST_F(CatalogDocumentSettings, ScriptedModesAreClampedAndTakeTheWholePart) {
    const struct {
        double given;
        int stored;
    } cases[] = {{1.7, 1}, {2.0, 2}, {5.0, 2}, {-3.0, 0}, {0.2, 0}};
    for (const auto& c : cases) {
        document->setPhotoScaling(c.given);
        document->setLayoutArrangement(c.given);
        EXPECT_EQ(document->getPrintScaleMode(), c.stored) << c.given;
        EXPECT_EQ(document->getPrintArrangementMode(), c.stored) << c.given;
        // The scripting getters return the stored mode as a double.
        EXPECT_EQ(document->photoScaling(), double(c.stored));
        EXPECT_EQ(document->layoutArrangement(), double(c.stored));
    }
}

TEST_F(CatalogDocumentSettings, WithoutAnInstalledTemplateThereIsNoMasterAndNothingFails) {
    EXPECT_FALSE(NewTemplateManager::sharedTemplateManager()->defaultTemplate());
    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    ASSERT_TRUE(mapper);
    EXPECT_FALSE(mapper->masterTemplate());
    EXPECT_FALSE(document->masterTemplate());
    const PrintInfo before = document->printInfo();
    // Setting a null master with none installed leaves the print info as it was, yet still
    // registers a step under the template change action.
    document->setMasterTemplate(nullptr);
    EXPECT_FALSE(document->masterTemplate());
    EXPECT_EQ(document->printInfo(), before);
    EXPECT_EQ(document->undoManager()->undoActionName(),
              localizedString(str(kTemplateChangeAction)));
}
