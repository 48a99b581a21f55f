/*
 * Keeps indexed settings in a UserDefaults store, typed by their preference table entry. Before
 * every read, initPreferences runs a ladder of numbered steps: each step stores its level first,
 * so the setters it calls reread without repeating it. The first run checks every stored value
 * against its kind and range. Damaged ones are replaced with values produced by running the ladder
 * on an empty scratch store, after the file is copied. The template page size is deferred behind a
 * mark key, and is converted into the current display unit when first needed.
 */
#include "shell/SettingsStore.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/PasswordScrambling.h"
#include "shell/PreferenceTable.h"
#include "shell/SystemEnvironment.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Looked up with localizedString to give the default template category in the user's language.
constexpr char kDefaultTemplateCategory[] = "DEFAULT_TEMPLATE_CATEGORY";
// Present while the template page size waits for the printing system.
constexpr char kPaperSizeDeferredKey[] = "_template_page_size_deferred";

// These minimums clamp stored window sizes in setPreferencesNSSizeFor; the drawer minimum clamps
// the drawer width in setPreferencesIntFor.
constexpr int kMinWindowWidth = 600;
constexpr int kMinWindowHeight = 500;
constexpr int kMinDrawerWidth = 200;

// The window-size default is taken from the screen, less room for the drawer and the
// menu bar, within these bounds.
constexpr float kScreenWidthReserve = 550;
// Example: a 1440x877 visible frame gives 890 and 837, both cut to 720. An 800x600 frame gives 250
// and 560, so the width is raised to 600 and the height stays 560.
constexpr float kScreenHeightReserve = 40;
constexpr float kMaxDefaultWindowSide = 720;
constexpr float kMinDefaultWindowHeight = 528;

constexpr int kPackedVersion100 = 256;

// The divisor converts a paper size in points into this unit. displayUnit is the code stored in
// the template page display units setting, whose range is 1 to 4.
struct MeasurementUnit {
    const char* name;
    float divisor; // points per unit
    int displayUnit;
};

constexpr MeasurementUnit kMeasurementUnits[] = {
    {"Centimeters", 28.35f, 2},
    {"Points", 1.0f, 4},
    {"Picas", 12.0f, 3},
};
constexpr MeasurementUnit kInches = {"Inches", 72.0f, 1};

// Any code without a match, including 1, falls back to inches. For code 2, a 595-point paper width
// is stored as about 20.99 centimeters.
MeasurementUnit unitOfDisplayCode(qint64 code) {
    for (const MeasurementUnit& unit : kMeasurementUnits)
        if (unit.displayUnit == code)
            return unit;
    return kInches;
}

QString keyOf(const PreferenceEntry& entry) {
    return QString::fromLatin1(entry.key);
}

// No window, page or panel is larger; a stored size beyond it is damage.
constexpr double kMaxStoredSide = 100000;

// The values a setting can take where the program gives them a meaning.
struct IntegerRange {
    // index is compared with the preference index. A setting absent from the table only has to fit
    // in an int.
    int index;
    qint64 lowest, highest;
};
constexpr IntegerRange kIntegerRanges[] = {
    {PrefLayoutArrangementMode, 0, 2},     {PrefLayoutScaleMode, 0, 2},
    {PrefSaveBackSpatialQuality, 0, 1024}, {PrefSendServerPort, 0, 65535},
    {PrefSendAuthenticationMethod, 0, 3},  {PrefTemplatePageDisplayUnits, 1, 4},
};

// Rejects NaN, infinities, negative values and values above kMaxStoredSide.
bool isSide(double side) {
    return std::isfinite(side) && side >= 0 && side <= kMaxStoredSide;
}

// A whole number of the int range (a real holding one, as a person may write it).
std::optional<qint64> wholeNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(qint64(value.toULongLong()))
                   : std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        if (!std::isfinite(real) || std::trunc(real) != real || std::abs(real) > 1e15)
            return std::nullopt;
        return qint64(real);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Only repairStoredSettings uses this check. For Integer, the value must be whole, inside int, and
// inside its listed range; for example, port 70000 fails. Kinds not named here, such as window
// sides, accept any value.
bool fitsSetting(int index, PreferenceType type, const QVariant& value) {
    switch (type) {
    case PreferenceType::Integer: {
        const std::optional<qint64> number = wholeNumber(value);
        if (!number || *number < std::numeric_limits<int>::min() ||
            *number > std::numeric_limits<int>::max())
            return false;
        for (const IntegerRange& range : kIntegerRanges)
            if (range.index == index && (*number < range.lowest || *number > range.highest))
                return false;
        return true;
    }
    case PreferenceType::Flag: {
        // Words are matched case-insensitively, so "no" passes. Other strings go on to
        // wholeNumber, so "1" passes and so does any other whole number.
        if (value.typeId() == QMetaType::QString) {
            static const QStringList words{QStringLiteral("YES"), QStringLiteral("NO"),
                                           QStringLiteral("true"), QStringLiteral("false")};
            if (words.contains(value.toString().trimmed(), Qt::CaseInsensitive))
                return true;
        }
        return wholeNumber(value).has_value();
    }
    case PreferenceType::Size: {
        if (value.typeId() != QMetaType::QString)
            return false;
        static const QRegularExpression form(
            QStringLiteral(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)"));
        const QRegularExpressionMatch match = form.match(value.toString());
        bool wide = false;
        bool high = false;
        return match.hasMatch() && isSide(match.captured(1).toDouble(&wide)) && wide &&
               isSide(match.captured(2).toDouble(&high)) && high;
    }
    case PreferenceType::Text:
        return value.typeId() == QMetaType::QString;
    case PreferenceType::ScrambledText:
        return value.typeId() == QMetaType::QByteArray;
    default:
        return true;
    }
}

} // namespace

// Both are held by reference, so the defaults and the environment must outlive the store.
SettingsStore::SettingsStore(UserDefaults& defaults, SystemEnvironment& environment)
    : _defaults(defaults), _environment(environment) {}

int SettingsStore::storedLevel() const {
    return int(_defaults.integerForKey(QString::fromLatin1(kPreferencesInitializedKey)));
}

// The level is stored before the step's body runs, so the reads inside its setters find it and
// skip the step. With 80 stored, beginStep(72) answers false and beginStep(88) stores 88.
bool SettingsStore::beginStep(int level) {
    if (storedLevel() >= level)
        return false;
    _defaults.setIntegerForKey(level, QString::fromLatin1(kPreferencesInitializedKey));
    return true;
}

// Steps store their defaults through the setters, whose reads run this again; by
// then the step's level is stored, so the step is not repeated.
void SettingsStore::initPreferences() {
    // The repair runs once per store, before any step, so the steps work on repaired values.
    if (!_checked) {
        _checked = true;
        repairStoredSettings();
    }
    if (beginStep(72)) {
        setPreferencesBOOLFor(true, PrefDocumentDrawerOpen);
        setPreferencesBOOLFor(true, PrefAppNewDocumentOnActivate);
        setPreferencesBOOLFor(true, PrefImportProfiles);
        setPreferencesBOOLFor(false, PrefEnableSaveBack);
        setPreferencesIntFor(768, PrefSaveBackSpatialQuality);
        setPreferencesIntFor(0, PrefLayoutArrangementMode);
        setPreferencesIntFor(kMinDrawerWidth, PrefDocumentDrawerWidth);
        // This key and the template-manager key are written directly rather than through a
        // preference index, so ladderKeys lists them separately.
        _defaults.setIntegerForKey(1, QString::fromLatin1(kDefaultLivePreviewKey));
    }
    if (beginStep(80))
        setPreferencesIntFor(0, PrefLayoutScaleMode);
    if (beginStep(88))
        setPreferencesNSSizeFor(kZeroSize, PrefTemplateSelectorSize);
    if (beginStep(89))
        setPreferencesBOOLFor(true, PrefRememberWindowSizeAndPos);
    if (beginStep(90))
        setPreferencesIntFor(15, PrefRedEyeAperture);
    // The check only avoids the call; runLevel128Step itself also calls beginStep(128).
    if (storedLevel() < 128)
        runLevel128Step();
    if (beginStep(130))
        _defaults.setObjectForKey(QStringLiteral("YES"),
                                  QString::fromLatin1(kShowTemplateManagerKey));
    if (beginStep(136)) {
        setPreferencesBOOLFor(true, PrefPrintSkipEmptyPrintAreasEnabled);
        setPreferencesBOOLFor(true, PrefCheckForApplicationUpdates);
        setPreferencesNSSizeFor(kZeroSize, PrefIPhotoSelectorSize);
    }
    if (beginStep(144)) {
        const bool simplified =
            _environment.processorCode() != SystemEnvironment::kIntelProcessor &&
            _environment.systemVersion() < 0x1046;
        setPreferencesBOOLFor(simplified, PrefSimplifiedPrinting);
    }
    // Stored empty, so that the settings file shows where to name a library
    // folder; a folder the user named there already stays.
    if (beginStep(145) && preferencesStringFor(PrefIPhotoRootDirectory).isNull())
        setPreferencesStringFor(QLatin1String(""), PrefIPhotoRootDirectory);
}

// The level is checked as an Integer at index 0, which the preference loop never visits.
// holdsSettings records whether any preference value is stored at all, valid or not.
void SettingsStore::repairStoredSettings() {
    QStringList wrong;
    const QString levelKey = QString::fromLatin1(kPreferencesInitializedKey);
    const QVariant level = _defaults.objectForKey(levelKey);
    if (level.isValid() && !fitsSetting(0, PreferenceType::Integer, level))
        wrong << levelKey;
    bool holdsSettings = false;
    for (int index = 1; index <= kLastPreferenceIndex; ++index) {
        const PreferenceEntry entry = preferenceEntry(index);
        if (!entry.key)
            continue;
        const QVariant value = _defaults.objectForKey(keyOf(entry));
        holdsSettings = holdsSettings || value.isValid();
        if (value.isValid() && !fitsSetting(index, entry.type, value))
            wrong << keyOf(entry);
    }
    // Settings without a level of their own (its key lost, or a level no
    // version writes) would have every step run over them, as if new.
    const bool levelLost = holdsSettings && (!level.isValid() || wrong.contains(levelKey) ||
                                             wholeNumber(level).value_or(0) <= 0);
    if (levelLost && !wrong.contains(levelKey))
        wrong.prepend(levelKey);
    if (wrong.isEmpty())
        return;
    // Nothing of the user's is lost: the file is kept as it was before any of
    // it is replaced.
    _repair = Repair{_defaults.keepCopyOfFile(), wrong, levelLost};
    qWarning("Settings of the wrong kind or out of range (%s) take their standard values; "
             "the settings file is kept as %s",
             qPrintable(wrong.join(QStringLiteral(", "))), qPrintable(_repair->keptCopy));
    // The standard values are what the steps give an empty store on this machine.
    QTemporaryDir scratch;
    QVariantMap standardValues;
    if (scratch.isValid()) {
        UserDefaults fresh(scratch.filePath(QStringLiteral("standard.plist")));
        SettingsStore standard(fresh, _environment);
        standard._checked = true;
        standard.initPreferences();
        // The deferred size is computed only when the page size itself needs replacing, so the
        // printing system is otherwise not loaded.
        if (wrong.contains(keyOf(preferenceEntry(PrefTemplatePageSize))))
            standard.storeDeferredPaperSize();
        for (const QString& key : std::as_const(wrong))
            standardValues.insert(key, fresh.objectForKey(key));
        // With the level at its standard value no step runs again: the
        // settings the file holds stay, and those it lacks take what the
        // steps give them.
        if (levelLost) {
            // The scratch level is the current one, so the file is left without steps to run. Keys
            // the file lacks are filled from the scratch store, and the mark key is among them.
            for (const QString& key : ladderKeys()) {
                if (!_defaults.objectForKey(key).isValid() && fresh.objectForKey(key).isValid())
                    standardValues.insert(key, fresh.objectForKey(key));
            }
            // The page size waits only where the file has none.
            if (_defaults.objectForKey(keyOf(preferenceEntry(PrefTemplatePageSize))).isValid())
                standardValues.remove(QString::fromLatin1(kPaperSizeDeferredKey));
        }
    }
    for (const QString& key : std::as_const(wrong)) {
        // take removes the entry, so the second loop writes only the extra ladder keys. A wrong
        // key with no standard value is removed.
        const QVariant value = standardValues.take(key);
        if (value.isValid())
            _defaults.setObjectForKey(value, key);
        else
            _defaults.removeObjectForKey(key);
    }
    for (auto it = standardValues.cbegin(); it != standardValues.cend(); ++it)
        _defaults.setObjectForKey(it.value(), it.key());
}

// Includes every preference key the table defines, plus the three keys written outside it.
QStringList SettingsStore::ladderKeys() {
    QStringList keys{QString::fromLatin1(kDefaultLivePreviewKey),
                     QString::fromLatin1(kShowTemplateManagerKey),
                     QString::fromLatin1(kPaperSizeDeferredKey)};
    for (int index = 1; index <= kLastPreferenceIndex; ++index)
        if (const PreferenceEntry entry = preferenceEntry(index); entry.key)
            keys << keyOf(entry);
    return keys;
}

// initPreferences is called so that the first-read check has run. Because exchange clears the
// result, a second call answers nothing.
std::optional<SettingsStore::Repair> SettingsStore::takeRepair() {
    initPreferences();
    return std::exchange(_repair, std::nullopt);
}

void SettingsStore::runLevel128Step() {
    if (!beginStep(128))
        return;
    setPreferencesIntFor(300, PrefPTDResolution);
    setPreferencesIntFor(300, PrefPrintLimitResolution);
    setPreferencesIntFor(0, PrefPrintLimitType);
    setPreferencesBOOLFor(true, PrefPrintLimitEnabled);
    setPreferencesBOOLFor(false, PrefPrintMirroredEnabled);
    setPreferencesBOOLFor(false, PrefPTDMirroredEnabled);
    const QString empty(QLatin1String(""));
    setPreferencesStringFor(empty, PrefSendersFullName);
    setPreferencesStringFor(empty, PrefSendersEmailAddress);
    setPreferencesStringFor(empty, PrefSendMailHost);
    setPreferencesIntFor(25, PrefSendServerPort);
    setPreferencesBOOLFor(false, PrefSendUseSSL);
    setPreferencesIntFor(0, PrefSendAuthenticationMethod);
    setPreferencesStringFor(empty, PrefSendUsername);
    setPreferencesStringFor(empty, PrefSendPassword);
    setPreferencesBOOLFor(true, PrefExchangeCheckForUpdates);
    setPreferencesIntFor(1, PrefExchangeUpdateFrequency);
    setPreferencesStringFor(localizedString(QString::fromLatin1(kDefaultTemplateCategory)),
                            PrefTemplateDocCategory);
    setPreferencesStringFor(_environment.userFullName(), PrefTemplateDocCreator);
    setPreferencesStringFor(empty, PrefTemplateDocCopyright);
    setPreferencesIntFor(kPackedVersion100, PrefTemplateDocVersion);
    setPreferencesBOOLFor(true, PrefTemplatePageSizingMethod);
    setPreferencesIntFor(8, PrefTemplatePageGridDivisions);

    // Looked up in order: the Apple key, the NS key, then the locale. Any unmatched name,
    // including "Inches", leaves inches with code 1.
    QString unitName = _defaults.stringForKey(QString::fromLatin1(kAppleMeasurementUnitsKey));
    if (unitName.isNull())
        unitName = _defaults.stringForKey(QString::fromLatin1(kNSMeasurementUnitKey));
    if (unitName.isNull())
        unitName = _environment.localeMeasurementUnits();
    MeasurementUnit unit = kInches;
    for (const MeasurementUnit& candidate : kMeasurementUnits)
        if (unitName == QLatin1String(candidate.name))
            unit = candidate;
    // The mark is set only after this call, so the call's storeDeferredPaperSize finds no mark and
    // converts nothing in the old unit.
    setPreferencesIntFor(unit.displayUnit, PrefTemplatePageDisplayUnits);
    // The page size follows in the unit just stored.
    _defaults.setObjectForKey(QStringLiteral("YES"), QString::fromLatin1(kPaperSizeDeferredKey));

    // Both sides come from the stored window size and read 0 when it is unset. Each write goes
    // through setPreferencesNSSizeFor, so writing the width while the height is 0 briefly raises
    // the height to 500.
    const int width = preferencesIntFor(PrefDocumentWindowWidth);
    const int height = preferencesIntFor(PrefDocumentWindowHeight);
    if ((width == 600 || width == 0) && (height == 528 || height == 0)) {
        const Rect visible = _environment.mainScreenVisibleFrame();
        float w = visible.width() - kScreenWidthReserve;
        float h = visible.height() - kScreenHeightReserve;
        if (w > kMaxDefaultWindowSide)
            w = kMaxDefaultWindowSide;
        if (w < kMinWindowWidth)
            w = kMinWindowWidth;
        if (h > kMaxDefaultWindowSide)
            h = kMaxDefaultWindowSide;
        if (h < kMinDefaultWindowHeight)
            h = kMinDefaultWindowHeight;
        setPreferencesIntFor(int(w), PrefDocumentWindowWidth);
        setPreferencesIntFor(int(h), PrefDocumentWindowHeight);
    }
}

// initPreferences runs first so that the ladder can set the mark. A 612x792-point paper stored in
// inches becomes 8.5x11.
void SettingsStore::storeDeferredPaperSize() {
    initPreferences();
    const QString mark = QString::fromLatin1(kPaperSizeDeferredKey);
    if (!_defaults.objectForKey(mark).isValid())
        return;
    const Size paper = _environment.defaultPaperSize();
    // Taken away first: storing the size reads it, which comes here again.
    _defaults.removeObjectForKey(mark);
    const MeasurementUnit unit = unitOfDisplayCode(
        _defaults.integerForKey(keyOf(preferenceEntry(PrefTemplatePageDisplayUnits))));
    setPreferencesNSSizeFor({paper.width / unit.divisor, paper.height / unit.divisor},
                            PrefTemplatePageSize);
}

// Window sides are read from the stored window size; kinds other than Integer and WindowSide
// answer -1.
int SettingsStore::preferencesIntFor(int index) {
    initPreferences();
    const PreferenceEntry entry = preferenceEntry(index);
    switch (entry.type) {
    case PreferenceType::Integer:
        // Another process may have stored anything since the first read.
        return int(std::clamp<qint64>(_defaults.integerForKey(keyOf(entry)),
                                      std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    case PreferenceType::WindowSide: {
        // The size read is always a finite one of a sane range.
        const Size size = preferencesNSSizeFor(PrefDocumentWindowSize);
        return int(index == PrefDocumentWindowWidth ? size.width : size.height);
    }
    default:
        return -1;
    }
}

void SettingsStore::setPreferencesIntFor(int value, int index) {
    // The waiting page size is in the unit of the moment.
    if (index == PrefTemplatePageDisplayUnits)
        storeDeferredPaperSize();
    // The comparison uses the raw value, before the drawer clamp below.
    if (preferencesIntFor(index) == value)
        return;
    const PreferenceEntry entry = preferenceEntry(index);
    if (entry.type == PreferenceType::WindowSide) {
        Size size = preferencesNSSizeFor(PrefDocumentWindowSize);
        if (index == PrefDocumentWindowWidth)
            size.width = float(value);
        else
            size.height = float(value);
        setPreferencesNSSizeFor(size, PrefDocumentWindowSize);
        return;
    }
    if (entry.type != PreferenceType::Integer)
        return;
    // For example, 150 becomes 200, and 900 with a 720-wide window becomes 720. A value below 200
    // becomes 200 even when the window is narrower.
    if (index == PrefDocumentDrawerWidth) {
        if (value < kMinDrawerWidth)
            value = kMinDrawerWidth;
        else if (value > preferencesIntFor(PrefDocumentWindowWidth))
            value = preferencesIntFor(PrefDocumentWindowWidth);
    }
    _defaults.setIntegerForKey(value, keyOf(entry));
}

bool SettingsStore::preferencesBOOLFor(int index) {
    initPreferences();
    const PreferenceEntry entry = preferenceEntry(index);
    // Indices that are not flags read as false.
    if (entry.type != PreferenceType::Flag)
        return false;
    return _defaults.boolForKey(keyOf(entry));
}

void SettingsStore::setPreferencesBOOLFor(bool value, int index) {
    const PreferenceEntry entry = preferenceEntry(index);
    // The read runs initPreferences, and only a changed value is written.
    if (preferencesBOOLFor(index) == value || entry.type != PreferenceType::Flag)
        return;
    _defaults.setBoolForKey(value, keyOf(entry));
}

Size SettingsStore::preferencesNSSizeFor(int index) {
    initPreferences();
    // The deferred size is stored before the page size is read. A missing, unparsable or
    // out-of-range stored size reads as zero.
    if (index == PrefTemplatePageSize)
        storeDeferredPaperSize();
    const PreferenceEntry entry = preferenceEntry(index);
    if (entry.type != PreferenceType::Size)
        return kZeroSize;
    const QString text = _defaults.stringForKey(keyOf(entry));
    if (text.isNull())
        return kZeroSize;
    const Size size = sizeFromString(text);
    if (!isSide(size.width) || !isSide(size.height))
        return kZeroSize;
    return size;
}

void SettingsStore::setPreferencesNSSizeFor(Size value, int index) {
    // The comparison uses the value before clamping. A window size of {400, 900} is stored as
    // {600, 900}.
    const Size current = preferencesNSSizeFor(index);
    if (current.width == value.width && current.height == value.height)
        return;
    const PreferenceEntry entry = preferenceEntry(index);
    if (entry.type != PreferenceType::Size)
        return;
    if (index == PrefDocumentWindowSize) {
        if (value.width < kMinWindowWidth)
            value.width = kMinWindowWidth;
        if (value.height < kMinWindowHeight)
            value.height = kMinWindowHeight;
    }
    _defaults.setObjectForKey(stringFromSize(value), keyOf(entry));
}

// An absent key gives a null string, which keeps "no password" distinct from an empty one.
QString SettingsStore::storedPassword(const QString& userName) {
    const QString key = keyOf(preferenceEntry(PrefSendPassword));
    if (!_defaults.objectForKey(key).isValid())
        return QString();
    return DecryptString(_defaults.dataForKey(key), userName);
}

QString SettingsStore::preferencesStringFor(int index) {
    initPreferences();
    const PreferenceEntry entry = preferenceEntry(index);
    switch (entry.type) {
    case PreferenceType::Text:
        return _defaults.stringForKey(keyOf(entry));
    case PreferenceType::ScrambledText:
        // The scrambled text is unscrambled with the stored user name as its key.
        return storedPassword(_defaults.stringForKey(keyOf(preferenceEntry(PrefSendUsername))));
    default:
        return QString();
    }
}

void SettingsStore::setPreferencesStringFor(const QString& value, int index) {
    const QString current = preferencesStringFor(index);
    // A stored empty text differs from none.
    if (value.isNull() || (!current.isNull() && current == value))
        return;
    const PreferenceEntry entry = preferenceEntry(index);
    switch (entry.type) {
    case PreferenceType::Text:
        if (index == PrefSendUsername) {
            // The password is scrambled with the user name as key: re-scramble it with
            // the new name so that it survives the change.
            const QString password = preferencesStringFor(PrefSendPassword);
            _defaults.setObjectForKey(value, keyOf(entry));
            if (!password.isNull())
                _defaults.setObjectForKey(EncryptString(password, value),
                                          keyOf(preferenceEntry(PrefSendPassword)));
            return;
        }
        _defaults.setObjectForKey(value, keyOf(entry));
        return;
    case PreferenceType::ScrambledText:
        // Scrambled with the stored user name, so a later change of name must re-scramble it, as
        // the Text case above does.
        _defaults.setObjectForKey(EncryptString(value, preferencesStringFor(PrefSendUsername)),
                                  keyOf(entry));
        return;
    default:
        return;
    }
}
