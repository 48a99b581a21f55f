/*
 * Exercises the settings store behind AppDelegate. Each test builds a delegate over a private
 * defaults file and a fake machine environment, reads and writes preferences by table index, and
 * checks both the answers and what the file holds. The tests show the first read running the
 * set-up steps from the stored level up to 145, so a value or level set beforehand lets only the
 * later steps act. storedElsewhere reads through a second UserDefaults on the same file, which
 * shows what was really written rather than what was only registered. Further tests cover
 * clamping, unchanged writes, the deferred page size, password scrambling and colour profiles.
 */
#include "FakeEnvironment.h"
#include "layout/ColorProfileHandle.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/PasswordScrambling.h"
#include "shell/PreferenceTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

QString key(int index) {
    return QString::fromLatin1(preferenceEntry(index).key);
}
// Key recording how far the set-up steps have run; tests set it to choose which steps run.
const QString kLevelKey = QString::fromLatin1(kPreferencesInitializedKey);

// A delegate over a defaults file of its own, with machine answers the test sets
// before the first read.
class Store {
public:
    // Members initialize in declaration order (dir, path, defaults, then delegate), which lets
    // path use dir and defaults use path. The environment is moved into the delegate, which owns
    // it; the raw pointer stays valid only while delegate lives, and lets a test set machine
    // answers before the first read.
    Store() : path(dir.filePath(QStringLiteral("test.defaults"))), defaults(path) {
        auto env = std::make_unique<FakeEnvironment>();
        environment = env.get();
        delegate = std::make_unique<AppDelegate>(std::move(env), &defaults);
    }
    // What another process would find in the file now.
    QVariant storedElsewhere(const QString& k) {
        // Flushing first puts this store's values in the file; the second UserDefaults then sees
        // only what was written there, not defaults registered on this instance.
        defaults.synchronize();
        UserDefaults other(path);
        return other.objectForKey(k);
    }

    QTemporaryDir dir;
    QString path;
    UserDefaults defaults;
    FakeEnvironment* environment = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

class SettingsStoreTest : public ::testing::Test {
protected:
    // store is declared first, so it exists before d and defaults bind to its members.
    Store store;
    AppDelegate& d = *store.delegate;
    UserDefaults& defaults = store.defaults;
};

} // namespace

TEST_F(SettingsStoreTest, FreshStoreGetsEveryDefault) {
    // This first read runs every set-up step over an empty file, leaving the level at 145.
    EXPECT_TRUE(d.preferencesBOOLFor(PrefDocumentDrawerOpen));
    EXPECT_EQ(defaults.integerForKey(kLevelKey), 145);

    // Indices 2 and 3 read as the width and height of size 1, here taken from the fake
    // environment's default screen.
    const std::map<int, int> ints = {{2, 720}, {3, 720},  {5, 0},    {10, 768}, {11, 200}, {12, 0},
                                     {15, 15}, {16, 300}, {17, 300}, {18, 0},   {27, 0},   {35, 25},
                                     {37, 0},  {41, 1},   {45, 256}, {48, 1},   {49, 8}};
    for (auto [index, value] : ints)
        EXPECT_EQ(d.preferencesIntFor(index), value) << "index " << index;

    const std::map<int, bool> flags = {
        {4, true},   {6, true},   {8, true},   {9, false},  {14, true},  {19, true},
        {20, false}, {21, false}, {22, false}, {23, false}, {24, false}, {25, true},
        {36, false}, {40, true},  {46, true},  {50, true},  {51, false}};
    for (auto [index, value] : flags)
        EXPECT_EQ(d.preferencesBOOLFor(index), value) << "index " << index;

    EXPECT_EQ(d.preferencesNSSizeFor(1), (Size{720, 720}));
    EXPECT_EQ(d.preferencesNSSizeFor(13), kZeroSize);
    EXPECT_EQ(d.preferencesNSSizeFor(26), kZeroSize);
    EXPECT_EQ(d.preferencesNSSizeFor(47), (Size{8.5f, 11}));

    const std::map<int, QString> texts = {{32, QString()},
                                          {33, QString()},
                                          {34, QString()},
                                          {38, QString()},
                                          {39, QString()},
                                          {42, QStringLiteral("General")},
                                          {43, QStringLiteral("Jane Q. Doe")},
                                          {44, QString()},
                                          {52, QString()}};
    for (const auto& [index, value] : texts) {
        const QString text = d.preferencesStringFor(index);
        EXPECT_EQ(text, value) << "index " << index;
        // Set-up texts come back empty but not null; an index with no text entry reads as null
        // instead.
        EXPECT_FALSE(text.isNull()) << "index " << index;
    }

    // Stored forms, and what is outside the indices.
    EXPECT_EQ(defaults.objectForKey(key(1)), QVariant(QStringLiteral("{720, 720}")));
    // The password at index 39 is stored as bytes, its scrambled form, not as text.
    EXPECT_EQ(defaults.objectForKey(key(39)).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("default_live_preview")), 1);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("_show_templateManager")),
              QStringLiteral("YES"));
    // These read as false or 0 above only because a missing value reads that way; set-up stores
    // nothing for them.
    for (int index : {22, 23, 24, 27})
        EXPECT_FALSE(defaults.objectForKey(key(index)).isValid()) << "index " << index;
}

TEST_F(SettingsStoreTest, StoreAtLevel100GetsOnlyTheLaterSteps) {
    // Set before the first read, so the steps that look at processor and version see these
    // answers.
    store.environment->processor = SystemEnvironment::kPowerPCProcessor;
    store.environment->version = 0x1039;
    // Level 100 with user values: the later steps must add their own keys and leave these as they
    // are.
    defaults.setIntegerForKey(100, kLevelKey);
    defaults.setBoolForKey(false, key(4));
    defaults.setIntegerForKey(2, key(5));
    defaults.setIntegerForKey(500, key(10));
    defaults.setIntegerForKey(333, key(11));
    defaults.setIntegerForKey(1, key(12));
    defaults.setObjectForKey(QStringLiteral("{10, 20}"), key(13));
    defaults.setBoolForKey(false, key(14));
    defaults.setIntegerForKey(9, key(15));
    defaults.setObjectForKey(QStringLiteral("{700, 650}"), key(1));

    // The first read runs the steps from 100 up to 145; resolution reads 300 without being set
    // here.
    EXPECT_EQ(d.preferencesIntFor(PrefPTDResolution), 300);
    EXPECT_EQ(defaults.integerForKey(kLevelKey), 145);

    EXPECT_FALSE(d.preferencesBOOLFor(4));
    EXPECT_EQ(d.preferencesIntFor(5), 2);
    EXPECT_EQ(d.preferencesIntFor(10), 500);
    EXPECT_EQ(d.preferencesIntFor(11), 333);
    EXPECT_EQ(d.preferencesIntFor(12), 1);
    EXPECT_EQ(d.preferencesNSSizeFor(13), (Size{10, 20}));
    EXPECT_FALSE(d.preferencesBOOLFor(14));
    EXPECT_EQ(d.preferencesIntFor(15), 9);
    // A window size of the user's own is not replaced from the screen.
    EXPECT_EQ(d.preferencesNSSizeFor(1), (Size{700, 650}));
    // Steps 72 to 90 did not run; 128 to 145 did.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("default_live_preview")).isValid());
    EXPECT_FALSE(defaults.objectForKey(key(6)).isValid());
    EXPECT_EQ(d.preferencesStringFor(42), QStringLiteral("General"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("_show_templateManager")),
              QStringLiteral("YES"));
    // These processor and version answers fall in the range that turns index 51 on (see
    // SimplifiedPrintingByProcessorAndSystem), and the value is stored, not just answered.
    EXPECT_TRUE(d.preferencesBOOLFor(25));
    EXPECT_TRUE(defaults.boolForKey(key(51)));
    // A later step stores index 52 as empty text.
    EXPECT_EQ(defaults.objectForKey(key(52)), QVariant(QStringLiteral("")));
}

TEST_F(SettingsStoreTest, AnIPhotoLibraryFolderNamedBeforeItsStepStays) {
    // At 144 only the last step runs, and it must keep a folder already stored under index 52
    // instead of writing its empty text over it.
    defaults.setIntegerForKey(144, kLevelKey);
    defaults.setObjectForKey(QStringLiteral("/media/disk/iPhoto Library"), key(52));
    EXPECT_EQ(d.preferencesStringFor(PrefIPhotoRootDirectory),
              QStringLiteral("/media/disk/iPhoto Library"));
    EXPECT_EQ(defaults.integerForKey(kLevelKey), 145);
}

TEST_F(SettingsStoreTest, StoreAboveTheCurrentLevelRunsNoStep) {
    // A level above every step: every getter over every index, out-of-range ones included, must
    // run no step and must not lower the level.
    defaults.setIntegerForKey(200, kLevelKey);
    for (int index = -1; index <= 53; ++index) {
        d.preferencesIntFor(index);
        d.preferencesBOOLFor(index);
        d.preferencesStringFor(index);
        d.preferencesNSSizeFor(index);
    }
    EXPECT_EQ(defaults.integerForKey(kLevelKey), 200);
    EXPECT_FALSE(d.preferencesBOOLFor(4));
    // With no step run nothing was stored, so values read in their empty forms: false, 0, null,
    // zero size.
    EXPECT_EQ(d.preferencesIntFor(10), 0);
    EXPECT_TRUE(d.preferencesStringFor(42).isNull());
    EXPECT_EQ(d.preferencesNSSizeFor(1), kZeroSize);
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("default_live_preview")).isValid());
}

TEST(SettingsStoreLadder, WindowSizeFromTheScreen) {
    struct Case {
        float screenWidth, screenHeight;
        int width, height;
    };
    // The height cases fit screen height minus 40, truncated and kept between 528 and 720: 750.9
    // gives 710, 500 gives 528, 878 gives 720. Widths stay between 600 and 720.
    const Case cases[] = {
        {1440, 878, 720, 720},                                    // both limited from above
        {1024, 600, 600, 560},                                    // width limited from below
        {800, 500, 600, 528},                                     // both limited from below
        {1300, 700, 720, 660},       {1270.9f, 750.9f, 720, 710}, // truncated
        {1150.9f, 640.9f, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << " x " << c.screenHeight);
        Store store;
        // The screen must be set before the first read, since that read runs the step that uses
        // it.
        store.environment->screen = Rect(0, 0, c.screenWidth, c.screenHeight);
        EXPECT_EQ(store.delegate->preferencesIntFor(2), c.width);
        EXPECT_EQ(store.delegate->preferencesIntFor(3), c.height);
    }
}

TEST(SettingsStoreLadder, WindowSizeOfOlderDefaultsIsReplaced) {
    // 600 by 528 (or nothing) is what older versions stored without asking the screen.
    for (const char* stored : {"{600, 528}", "{0, 528}", "{600, 0}"}) {
        SCOPED_TRACE(stored);
        Store store;
        store.defaults.setIntegerForKey(100, kLevelKey);
        store.defaults.setObjectForKey(QString::fromLatin1(stored), key(1));
        EXPECT_EQ(store.delegate->preferencesNSSizeFor(1), (Size{720, 720}));
    }
}

TEST(SettingsStoreLadder, MeasurementUnitAndPageSize) {
    struct Case {
        const char* apple;  // AppleMeasurementUnits, or none
        const char* ns;     // NSMeasurementUnit, or none
        const char* locale; // what the locale measures in
        int unit;
        float divisor;
    };
    // AppleMeasurementUnits wins when set, even over a different NSMeasurementUnit; then
    // NSMeasurementUnit, then the locale. An unknown value there gives inches (1) rather than the
    // locale's unit. Units 1 to 4 divide points by 72, 28.35, 12 and 1.
    const Case cases[] = {
        {"Centimeters", nullptr, "Inches", 2, 28.35f},
        {"Points", nullptr, "Inches", 4, 1.0f},
        {"Picas", nullptr, "Inches", 3, 12.0f},
        {"Inches", "Centimeters", "Centimeters", 1, 72.0f},
        {nullptr, "Centimeters", "Inches", 2, 28.35f},
        {nullptr, nullptr, "Centimeters", 2, 28.35f},
        {nullptr, nullptr, "Inches", 1, 72.0f},
        {"Furlongs", nullptr, "Centimeters", 1, 72.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.apple ? c.apple : "-") << " " << (c.ns ? c.ns : "-") << " " << c.locale);
        Store store;
        // A4 in points; in centimetres 595 / 28.35 is about 20.99.
        store.environment->paper = {595, 842};
        store.environment->localeUnits = QString::fromLatin1(c.locale);
        if (c.apple)
            store.defaults.setObjectForKey(QString::fromLatin1(c.apple),
                                           QString::fromLatin1(kAppleMeasurementUnitsKey));
        if (c.ns)
            store.defaults.setObjectForKey(QString::fromLatin1(c.ns),
                                           QString::fromLatin1(kNSMeasurementUnitKey));
        EXPECT_EQ(store.delegate->preferencesIntFor(48), c.unit);
        // The stored text keeps six significant digits.
        const Size expected = sizeFromString(stringFromSize({595 / c.divisor, 842 / c.divisor}));
        EXPECT_EQ(store.delegate->preferencesNSSizeFor(47), expected);
    }
}

// Asking for the default printer's paper loads the printing system, which the
// first window does not wait for: the set-up leaves the page size until it is
// needed, then stores it once, in the unit the set-up chose.
TEST(SettingsStoreLadder, ThePageSizeWaitsForThePrintingSystemUntilItIsNeeded) {
    // A4 in inches, about 8.26 x 11.69, rounded as stored text rounds it.
    const Size inches = sizeFromString(stringFromSize({595 / 72.0f, 842 / 72.0f}));
    struct Case {
        const char* need;
        std::function<void(AppDelegate&)> act;
    };
    const Case cases[] = {
        {"read", [](AppDelegate& d) { d.preferencesNSSizeFor(PrefTemplatePageSize); }},
        {"the launch's own time",
         [](AppDelegate& d) { d.settingsStore().storeDeferredPaperSize(); }},
        // The size comes first, in the unit it was set up in.
        {"another unit", [](AppDelegate& d) { d.setPreferencesIntFor(4, 48); }},
        {"written",
         [](AppDelegate& d) {
             d.setPreferencesNSSizeFor({3, 5}, 47);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.need);
        Store store;
        store.environment->paper = {595, 842}; // an A4 printer where sizes show in inches
        // Set-up reaches 145 without asking for the paper and without storing a page size.
        store.delegate->initPreferences();
        EXPECT_EQ(store.defaults.integerForKey(kLevelKey), 145);
        EXPECT_EQ(store.environment->paperAsked, 0);
        EXPECT_FALSE(store.storedElsewhere(key(47)).isValid());

        // Each need must ask for the paper exactly once and store the result in the file.
        c.act(*store.delegate);
        EXPECT_EQ(store.environment->paperAsked, 1);
        const Size expected =
            QLatin1String(c.need) == QLatin1String("written") ? Size{3, 5} : inches;
        EXPECT_EQ(sizeFromString(store.storedElsewhere(key(47)).toString()), expected);
        // Once the size is stored, later reads and the launch-time store must not ask again.
        store.delegate->preferencesNSSizeFor(47);
        store.delegate->settingsStore().storeDeferredPaperSize();
        EXPECT_EQ(store.environment->paperAsked, 1);
    }
}

// A process that ends before it stored the page size leaves it to the next.
TEST(SettingsStoreLadder, ThePageSizeLeftByAnEndedProcessIsStoredByTheNext) {
    Store first;
    first.delegate->initPreferences();
    // The first delegate goes away with the size still pending, so the reopened file holds no page
    // size and the next delegate must ask its own environment.
    first.delegate.reset();
    first.defaults.synchronize();

    UserDefaults reopened(first.path);
    auto environment = std::make_unique<FakeEnvironment>();
    FakeEnvironment* asked = environment.get();
    AppDelegate next(std::move(environment), &reopened);
    // {8.5, 11} is the new fake environment's default paper in inches.
    EXPECT_EQ(next.preferencesNSSizeFor(PrefTemplatePageSize), (Size{8.5f, 11}));
    EXPECT_EQ(asked->paperAsked, 1);
}

TEST(SettingsStoreLadder, SimplifiedPrintingByProcessorAndSystem) {
    struct Case {
        int processor;
        uint32_t version;
        bool simplified;
    };
    // Among these cases only kPowerPCProcessor at 0x1045 turns simplified printing on; 0x1046 and
    // both kIntelProcessor cases leave it off.
    const Case cases[] = {
        {SystemEnvironment::kPowerPCProcessor, 0x1045, true},
        {SystemEnvironment::kPowerPCProcessor, 0x1046, false},
        {SystemEnvironment::kIntelProcessor, 0x1039, false},
        {SystemEnvironment::kIntelProcessor, 0x1046, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processor << " " << std::hex << c.version);
        Store store;
        store.environment->processor = c.processor;
        store.environment->version = c.version;
        EXPECT_EQ(store.delegate->preferencesBOOLFor(51), c.simplified);
    }
}

TEST_F(SettingsStoreTest, IndicesOfOtherTypesOrNoneReadAsEmpty) {
    // Indices that are out of range, have no key, or hold another type (4 a flag, 32 and 39 text,
    // 1 a size) read as -1, unlike an int that was never stored, which reads as 0.
    for (int index : {0, 7, 28, 29, 30, 31, 53, -1, 4, 32, 1, 39}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(d.preferencesIntFor(index), -1);
    }
    for (int index : {0, 7, 31, 53, -1, 5, 32, 1})
        EXPECT_FALSE(d.preferencesBOOLFor(index)) << index;
    for (int index : {0, 7, 31, 53, -1, 35, 4, 1})
        EXPECT_TRUE(d.preferencesStringFor(index).isNull()) << index;
    for (int index : {0, 2, 7, 31, 53, -1, 4, 32})
        EXPECT_EQ(d.preferencesNSSizeFor(index), kZeroSize) << index;
}

TEST_F(SettingsStoreTest, SettersIgnoreIndicesOfOtherTypesOrNone) {
    d.initPreferences();
    defaults.synchronize();
    // Snapshot of every keyed entry as another process sees it after set-up; a missing key is kept
    // as an invalid value, so a later write of it would show up as a difference.
    const QVariantMap before = [&] {
        UserDefaults copy(store.path);
        QVariantMap all;
        for (int index = 1; index <= 52; ++index)
            if (preferenceEntry(index).key)
                all[key(index)] = copy.objectForKey(key(index));
        return all;
    }();
    // No setter may write anything for an index that has no entry.
    for (int index : {0, 7, 28, 31, 53, -1}) {
        d.setPreferencesIntFor(5, index);
        d.setPreferencesBOOLFor(true, index);
        d.setPreferencesStringFor(QStringLiteral("x"), index);
        d.setPreferencesNSSizeFor({700, 700}, index);
    }
    // A setter aimed at an index of another type must write nothing either; for index 47 that
    // includes not storing the pending page size.
    d.setPreferencesIntFor(5, PrefDocumentDrawerOpen);        // a flag
    d.setPreferencesBOOLFor(true, PrefLayoutArrangementMode); // an integer
    d.setPreferencesStringFor(QStringLiteral("x"), PrefSendServerPort);
    d.setPreferencesNSSizeFor({700, 700}, PrefTemplateDocCategory);
    d.setPreferencesIntFor(5, PrefTemplatePageSize); // a size
    for (const auto& [k, value] : before.asKeyValueRange())
        EXPECT_EQ(store.storedElsewhere(k), value) << k.toStdString();
}

TEST_F(SettingsStoreTest, Clamps) {
    // A width below 600 is raised to 600 and a height below 500 to 500; the size setter applies
    // the same floors to each part.
    d.setPreferencesIntFor(500, PrefDocumentWindowWidth);
    EXPECT_EQ(d.preferencesNSSizeFor(1), (Size{600, 720}));
    d.setPreferencesIntFor(450, PrefDocumentWindowHeight);
    EXPECT_EQ(d.preferencesNSSizeFor(1), (Size{600, 500}));
    d.setPreferencesNSSizeFor({100, 499.5f}, PrefDocumentWindowSize);
    EXPECT_EQ(d.preferencesNSSizeFor(1), (Size{600, 500}));
    // Above the floors the size keeps its fractions, while the int getter truncates 1000.5 to
    // 1000.
    d.setPreferencesNSSizeFor({1000.5f, 800.25f}, PrefDocumentWindowSize);
    EXPECT_EQ(d.preferencesNSSizeFor(1), (Size{1000.5f, 800.25f}));
    EXPECT_EQ(d.preferencesIntFor(2), 1000); // truncated
    // Other sizes have no limits.
    d.setPreferencesNSSizeFor({10, 20}, PrefTemplateSelectorSize);
    EXPECT_EQ(d.preferencesNSSizeFor(13), (Size{10, 20}));

    d.setPreferencesIntFor(700, PrefDocumentWindowWidth);
    struct Case {
        int value, stored;
    };
    // The drawer width is kept between 200 and 700; the cases fit an upper bound equal to the
    // window width set just above.
    for (const Case c : {Case{150, 200}, Case{900, 700}, Case{650, 650}, Case{701, 700},
                         Case{199, 200}, Case{-5, 200}, Case{700, 700}}) {
        d.setPreferencesIntFor(c.value, PrefDocumentDrawerWidth);
        EXPECT_EQ(d.preferencesIntFor(11), c.stored) << c.value;
    }
}

TEST_F(SettingsStoreTest, UnchangedWritesWriteNothing) {
    d.initPreferences();
    // A registered default answers like a stored value but is never written: if a
    // setter wrote, the key would turn up in the file.
    d.setPreferencesStringFor(QStringLiteral("alice"), PrefSendUsername);
    struct Case {
        int index;
        QVariant registered;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {10, 768, [&] { d.setPreferencesIntFor(768, 10); }},
        {4, true, [&] { d.setPreferencesBOOLFor(true, 4); }},
        {22, false, [&] { d.setPreferencesBOOLFor(false, 22); }},
        {13, QStringLiteral("{3, 4}"),
         [&] {
             d.setPreferencesNSSizeFor({3, 4}, 13);
         }},
        {1, QStringLiteral("{640, 600}"), [&] { d.setPreferencesIntFor(640, 2); }},
        {1, QStringLiteral("{640, 600}"), [&] { d.setPreferencesIntFor(600, 3); }},
        {1, QStringLiteral("{640, 600}"),
         [&] {
             d.setPreferencesNSSizeFor({640, 600}, 1);
         }},
        {33, QStringLiteral("a@b.c"),
         [&] { d.setPreferencesStringFor(QStringLiteral("a@b.c"), 33); }},
        {39, EncryptString(QStringLiteral("pw"), QStringLiteral("alice")),
         [&] { d.setPreferencesStringFor(QStringLiteral("pw"), 39); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case starts with no stored value, only a registered one, so a write is the only way
        // the key could reach the file.
        defaults.removeObjectForKey(key(c.index));
        defaults.registerDefaults({{key(c.index), c.registered}});
        ASSERT_FALSE(store.storedElsewhere(key(c.index)).isValid());
        c.write();
        EXPECT_FALSE(store.storedElsewhere(key(c.index)).isValid());
    }
    // A null text is never written; a change is.
    d.setPreferencesStringFor(QString(), 33);
    EXPECT_FALSE(store.storedElsewhere(key(33)).isValid());
    // Empty text counts as a change and is written, unlike null text.
    d.setPreferencesStringFor(QStringLiteral(""), 33);
    EXPECT_EQ(store.storedElsewhere(key(33)), QVariant(QStringLiteral("")));
    d.setPreferencesIntFor(767, 10);
    EXPECT_EQ(store.storedElsewhere(key(10)).toInt(), 767);
}

TEST_F(SettingsStoreTest, SizesReadFromTheirText) {
    d.initPreferences();
    // Text that does not parse as a size reads as the zero size, as a missing value does.
    for (const char* text : {"garbage", "", "{}"}) {
        defaults.setObjectForKey(QString::fromLatin1(text), key(26));
        EXPECT_EQ(d.preferencesNSSizeFor(26), kZeroSize) << text;
    }
    defaults.setObjectForKey(QStringLiteral("{12.5, 7}"), key(26));
    EXPECT_EQ(d.preferencesNSSizeFor(26), (Size{12.5f, 7}));
    defaults.removeObjectForKey(key(26));
    EXPECT_EQ(d.preferencesNSSizeFor(26), kZeroSize);
}

TEST_F(SettingsStoreTest, NumbersStoredAfterTheFirstReadAreReadWithinRange) {
    // Values set after set-up bypass its checks, so the read must reject sizes that are too large,
    // not numbers or negative, giving a zero size and 0 for width and height.
    d.initPreferences();
    // As another process might store them.
    for (const char* text : {"{1e39, 720}", "{nan, nan}", "{5e9, 5e9}", "{-700, 600}"}) {
        defaults.setObjectForKey(QString::fromLatin1(text), key(PrefDocumentWindowSize));
        EXPECT_EQ(d.preferencesNSSizeFor(PrefDocumentWindowSize), kZeroSize) << text;
        EXPECT_EQ(d.preferencesIntFor(PrefDocumentWindowWidth), 0) << text;
        EXPECT_EQ(d.preferencesIntFor(PrefDocumentWindowHeight), 0) << text;
    }
    // 2^40 does not fit an int, so the read saturates at the int limits instead of wrapping.
    defaults.setIntegerForKey(qint64(1) << 40, key(PrefPTDResolution));
    EXPECT_EQ(d.preferencesIntFor(PrefPTDResolution), std::numeric_limits<int>::max());
    defaults.setIntegerForKey(-(qint64(1) << 40), key(PrefPTDResolution));
    EXPECT_EQ(d.preferencesIntFor(PrefPTDResolution), std::numeric_limits<int>::min());
}

TEST_F(SettingsStoreTest, PasswordIsStoredScrambledAndSurvivesANewUserName) {
    d.setPreferencesStringFor(QStringLiteral("alice"), PrefSendUsername);
    d.setPreferencesStringFor(QStringLiteral("open sesame"), PrefSendPassword);
    // The stored bytes are the password scrambled with the current user name.
    EXPECT_EQ(defaults.dataForKey(key(39)),
              EncryptString(QStringLiteral("open sesame"), QStringLiteral("alice")));
    EXPECT_EQ(d.preferencesStringFor(39), QStringLiteral("open sesame"));

    // Changing the user name scrambles the stored password again with the new name, so it still
    // reads back.
    d.setPreferencesStringFor(QStringLiteral("bob"), PrefSendUsername);
    EXPECT_EQ(d.preferencesStringFor(39), QStringLiteral("open sesame"));
    EXPECT_EQ(defaults.dataForKey(key(39)),
              EncryptString(QStringLiteral("open sesame"), QStringLiteral("bob")));

    // An empty user name scrambles with the default key.
    d.setPreferencesStringFor(QStringLiteral(""), PrefSendUsername);
    EXPECT_EQ(defaults.dataForKey(key(39)),
              EncryptString(QStringLiteral("open sesame"), QStringLiteral("Z")));
    EXPECT_EQ(d.preferencesStringFor(39), QStringLiteral("open sesame"));

    // Long names and passwords are kept whole.
    const QString longName = QString(300, QChar(u'n'));
    const QString longPassword = QString(400, QChar(u'p'));
    // The password goes first and the name second, so the long name is the one the rescrambling
    // must handle.
    d.setPreferencesStringFor(longPassword, PrefSendPassword);
    d.setPreferencesStringFor(longName, PrefSendUsername);
    EXPECT_EQ(d.preferencesStringFor(39), longPassword);

    // No stored password reads as none.
    defaults.removeObjectForKey(key(39));
    EXPECT_TRUE(d.preferencesStringFor(39).isNull());
}

TEST_F(SettingsStoreTest, TheDefaultsFileHoldsNoClearPassword) {
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"alice", "open sesame"}, {"", "pässwörd"}, {"bob", "a"}};
    for (const auto& c : cases) {
        d.setPreferencesStringFor(QString::fromUtf8(c.user), PrefSendUsername);
        d.setPreferencesStringFor(QString::fromUtf8(c.password), PrefSendPassword);
        // Flush so the raw file holds what the checks below read.
        ASSERT_TRUE(defaults.synchronize());
        QFile file(store.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.contains(key(39).toUtf8())) << c.password;
        // Neither the text nor its base64 form (the file's data encoding).
        const QByteArray password = QByteArray(c.password);
        // A one-byte password is skipped, since a single byte may occur anywhere in the file.
        if (password.size() > 1) {
            EXPECT_FALSE(bytes.contains(password)) << c.password;
            EXPECT_FALSE(bytes.contains(password.toBase64())) << c.password;
        }
        EXPECT_EQ(d.preferencesStringFor(PrefSendPassword), QString::fromUtf8(c.password));
    }
}

TEST_F(SettingsStoreTest, ActiveProfilesRoundTripInOrder) {
    EXPECT_TRUE(d.activeProfiles().isEmpty());

    auto named = ColorProfileHandle::profileWithPath(QStringLiteral("/profiles/Printer.icc"));
    named->decodeFromDictionary({{QStringLiteral("CPH_Name"), QStringLiteral("Glossy Paper")}});
    auto unnamed = ColorProfileHandle::profileWithPath(QStringLiteral("/profiles/Other.icc"));
    // Only the first profile has a name; both paths and that name must come back in this order.
    d.setActiveProfiles({named, unnamed});
    EXPECT_EQ(store.storedElsewhere(QString::fromLatin1(kActiveProfilesKey)).typeId(),
              QMetaType::QByteArray);

    const auto profiles = d.activeProfiles();
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0]->path(), QStringLiteral("/profiles/Printer.icc"));
    EXPECT_EQ(profiles[0]->name(), QStringLiteral("Glossy Paper"));
    EXPECT_EQ(profiles[1]->path(), QStringLiteral("/profiles/Other.icc"));
    EXPECT_TRUE(profiles[1]->name().isNull());

    // An empty list is still stored under the key rather than removed.
    d.setActiveProfiles({});
    EXPECT_TRUE(d.activeProfiles().isEmpty());
    EXPECT_TRUE(defaults.objectForKey(QString::fromLatin1(kActiveProfilesKey)).isValid());

    // Damaged data reads as no profiles.
    defaults.setObjectForKey(QByteArray("not an archive"), QString::fromLatin1(kActiveProfilesKey));
    EXPECT_TRUE(d.activeProfiles().isEmpty());
}
