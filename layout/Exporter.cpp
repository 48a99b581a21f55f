/*
 * Implements an image writer that keeps one open graphics exporter per installed format, the index
 * of the active one, that format's settings as bytes, and the user's output choices. Construction
 * and decoding both reset the choices, read a dictionary (from the user defaults or an archive)
 * and then rebuild the format list, which picks the active format by name. Making a format active
 * copies that format's settings into the stored bytes. Each encode or dialog pushes those bytes
 * back into the exporter first. The last error of an encode or write is kept in _lastError for
 * errorString.
 */
#include "layout/Exporter.h"

#include "catalog/Importer.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/ClassRegistry.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/GraphicsExporter.h"
#include "utilities/FileNameUtilities.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace {

const QString kDefaultExporterName = QStringLiteral("JPEG");
// Photos of a lower quality are saved at the quality the user chose for saving back.
constexpr int kHighestKeptBelowLossless = 1023;
// Used to turn an image's scale into dots per metre: a scale of 1 gives 72 / 0.0254 ≈ 2835 dots
// per metre, which is 72 dpi.
constexpr double kPointsPerInch = 72.0;
constexpr double kMetresPerInch = 0.0254;

// Runs during static initialisation, so the class registry can build an Exporter by its archive
// name before any archive is read.
[[maybe_unused]] const bool gRegistered = [] {
    Exporter::registerArchivableClass();
    return true;
}();

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// The extension code as text, cut at its first space, in lower case.
QString extensionText(uint32_t code) {
    // Bytes are taken from the most significant down, so a code whose bytes are 'j','p','g',' '
    // yields "jpg", and 'T','I','F','F' yields "tiff".
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c == ' ')
            break;
        text.append(QLatin1Char(c));
    }
    return text.toLower();
}

// A missing key leaves the flag as it was, so the values set by resetChoices stay as the defaults.
void setFlagFrom(const QVariantMap& dictionary, const char* name, bool& flag) {
    const auto found = dictionary.constFind(key(name));
    if (found != dictionary.constEnd())
        flag = found->toBool();
}

} // namespace

Exporter::Exporter() {
    // resetChoices leaves _ignoreCrop alone, so the true set next survives decodeFromDictionary
    // unless the stored dictionary has its own ignore-crop key.
    resetChoices();
    _ignoreCrop = true;
    const QVariant stored =
        UserDefaults::standardUserDefaults().objectForKey(key(kExportDefaultConfigKey));
    if (stored.typeId() == QMetaType::QVariantMap)
        decodeFromDictionary(stored.toMap());
    else
        initExporterList();
}

// Leaves every member at its declared default with no format list; the archive factory and clone
// fill it through decodeFromDictionary.
Exporter::Exporter(Blank) {}

Exporter::~Exporter() {
    // A blank exporter never built a list, so there is nothing to close.
    if (_hasList)
        destroyExporterList();
}

void Exporter::resetChoices() {
    _useColorSync = true;
    _createThumbnail = true;
    _createEXIF = true;
    _activeExporterName = kDefaultExporterName;
    _spatialQuality = -1;
}

// Only the four flags, the format name and the settings bytes go in; the quality, metadata and
// picture name do not, so clone copies those by hand.
QVariantMap Exporter::encodeInDictionary() const {
    QVariantMap dictionary{
        {key(kExporterUseColorSyncKey), _useColorSync},
        {key(kExporterCreateThumbnailKey), _createThumbnail},
        {key(kExporterCreateEXIFKey), _createEXIF},
        {key(kExporterIgnoreCropKey), _ignoreCrop},
    };
    if (!_activeExporterName.isNull())
        dictionary.insert(key(kExporterNameKey), _activeExporterName);
    if (!_exporterConfig.isNull())
        dictionary.insert(key(kExporterConfigKey), _exporterConfig);
    return dictionary;
}

// The order matters: the name must be set before initExporterList, which matches it and nulls it
// when no format has that name.
void Exporter::decodeFromDictionary(const QVariantMap& dictionary) {
    resetChoices();
    // The settings of a list about to be replaced belong to none of the new exporters.
    _exporterConfig = QByteArray();
    setFlagFrom(dictionary, kExporterUseColorSyncKey, _useColorSync);
    setFlagFrom(dictionary, kExporterCreateThumbnailKey, _createThumbnail);
    setFlagFrom(dictionary, kExporterCreateEXIFKey, _createEXIF);
    setFlagFrom(dictionary, kExporterIgnoreCropKey, _ignoreCrop);
    const QVariant name = dictionary.value(key(kExporterNameKey));
    if (name.typeId() == QMetaType::QString)
        _activeExporterName = name.toString();

    initExporterList();

    const QVariant config = dictionary.value(key(kExporterConfigKey));
    // A null name means the stored format is not installed, so the default format is tried.
    // Settings bytes are applied only when the dictionary named the format that is now active, so
    // bytes from another format are never handed to it.
    if (_activeExporterName.isNull())
        setActiveExporter(kDefaultExporterName);
    else if (name.typeId() == QMetaType::QString && _activeExporterName == name.toString() &&
             config.typeId() == QMetaType::QByteArray)
        setConfig(config.toByteArray());
}

void Exporter::makeDefault() const {
    UserDefaults::standardUserDefaults().setObjectForKey(encodeInDictionary(),
                                                         key(kExportDefaultConfigKey));
}

void Exporter::encodeWithCoder(Archiver& coder) const {
    coder.encodeObject(QVariant(encodeInDictionary()));
}

// On a non-dictionary object it returns false and the exporter stays blank.
bool Exporter::initWithCoder(Unarchiver& coder) {
    const QVariant dictionary = coder.decodeObject();
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return false;
    decodeFromDictionary(dictionary.toMap());
    return true;
}

void Exporter::registerArchivableClass() {
    ClassInfo info;
    info.name = key(kArchiveClassName);
    info.type = typeid(Exporter);
    info.factory = [] { return std::shared_ptr<Exporter>(new Exporter(Blank{})); };
    ClassRegistry::shared().add(std::move(info));
}

// Formats that fail to open are skipped. The first format whose name equals _activeExporterName
// becomes active; its index is taken before push_back, so it is that record's position.
void Exporter::initExporterList() {
    if (_hasList)
        destroyExporterList();
    _activeExporter = kNone;
    _hasList = true;
    bool matched = false;
    for (const QString& name : GraphicsExporter::formatNames()) {
        std::unique_ptr<GraphicsExporter> instance = GraphicsExporter::open(name);
        if (!instance)
            continue;
        Record record;
        record.name = instance->name();
        record.fileType = instance->defaultFileType();
        record.extension = instance->defaultFileNameExtension();
        record.instance = std::move(instance);
        if (!matched && record.name == _activeExporterName) {
            _activeExporter = _exporterList.size();
            matched = true;
        }
        _exporterList.push_back(std::move(record));
    }
    // With no match, the name is nulled as a signal to decodeFromDictionary and the first format
    // is active. With an empty list, _activeExporter stays kNone and the name is kept.
    if (!matched && !_exporterList.empty()) {
        _activeExporterName = QString();
        _activeExporter = 0;
    }
}

void Exporter::destroyExporterList() {
    _exporterList.clear();
    _activeExporter = kNone;
    _hasList = false;
}

QStringList Exporter::exporterNames() const {
    QStringList names;
    for (const Record& record : _exporterList)
        names.append(record.name);
    return names;
}

Exporter::Record* Exporter::activeRecord() {
    // kNone is the largest size_t, so it never passes the bounds test and yields null.
    return _activeExporter < _exporterList.size() ? &_exporterList[_activeExporter] : nullptr;
}

const Exporter::Record* Exporter::activeRecord() const {
    return _activeExporter < _exporterList.size() ? &_exporterList[_activeExporter] : nullptr;
}

QString Exporter::activeExporterName() const {
    const Record* record = activeRecord();
    return record ? record->name : QString();
}

// Expects index < _exporterList.size(). Reactivating the current format returns early, so its
// stored bytes are not overwritten by the exporter's current settings.
void Exporter::activate(size_t index) {
    if (index == _activeExporter)
        return;
    _activeExporter = index;
    _activeExporterName = _exporterList[index].name;
    recordConfig();
}

// An unknown name leaves the active format unchanged.
void Exporter::setActiveExporter(const QString& name) {
    for (size_t i = 0; i < _exporterList.size(); ++i)
        if (_exporterList[i].name == name) {
            activate(i);
            return;
        }
}

bool Exporter::setActiveExporterWithFileType(uint32_t fileType) {
    for (size_t i = 0; i < _exporterList.size(); ++i)
        if (_exporterList[i].fileType == fileType) {
            activate(i);
            return true;
        }
    return false;
}

bool Exporter::setActiveExporterWithExtension(const QString& extension) {
    for (size_t i = 0; i < _exporterList.size(); ++i)
        if (extensionText(_exporterList[i].extension) == extension) {
            activate(i);
            return true;
        }
    return false;
}

bool Exporter::optionsAvailable() const {
    const Record* record = activeRecord();
    return record && record->instance->canRequestSettings();
}

void Exporter::options() {
    // Pushing the stored bytes first makes the dialog open on the configured settings.
    applyConfig();
    Record* record = activeRecord();
    if (!record || !record->instance->canRequestSettings())
        return;
    // Guarded pointer: the window may be destroyed while the dialog runs, and it is raised again
    // afterwards only if it still exists.
    const QPointer<QWidget> keyWindow = QApplication::activeWindow();
    if (record->instance->requestSettings(keyWindow) == GraphicsExporter::NoError)
        recordConfig();
    if (keyWindow) {
        keyWindow->raise();
        keyWindow->activateWindow();
    }
}

void Exporter::applyConfig() {
    Record* record = activeRecord();
    // Empty bytes leave the exporter's own settings in place.
    if (record && !_exporterConfig.isEmpty())
        record->instance->setSettingsFromBytes(_exporterConfig);
}

void Exporter::recordConfig() {
    const Record* record = activeRecord();
    if (!record)
        return;
    const QByteArray settings = record->instance->settingsAsBytes();
    // An exporter reporting no settings keeps the previous bytes.
    if (!settings.isEmpty())
        _exporterConfig = settings;
}

void Exporter::setConfig(const QByteArray& config) {
    if (!config.isNull())
        _exporterConfig = config;
}

bool Exporter::setupWithComponentInfo(const QVariantMap& info) {
    const QVariant fileType = info.value(key(kFileTypeKey));
    const QVariant extension = info.value(key(kExtensionKey));
    // A file type of zero is skipped, and the extension is tried only when no format has the file
    // type.
    const bool found =
        (fileType.isValid() && fileType.toUInt() != 0 &&
         setActiveExporterWithFileType(fileType.toUInt())) ||
        (extension.isValid() && setActiveExporterWithExtension(extension.toString()));
    if (!found)
        return false;
    if (info.contains(key(kHadColorSyncKey)))
        setUsesColorSync(info.value(key(kHadColorSyncKey)).toBool());
    if (info.contains(key(kHadThumbnailKey)))
        setCreatesThumbnail(info.value(key(kHadThumbnailKey)).toBool());
    const QVariant quality = info.value(key(kSpatialQualityKey));
    // A missing quality becomes -1, which is at or below the threshold, so it takes the save-back
    // preference like any lossy value. For example, 1024 is kept, while 512 or a missing value
    // both become the preference.
    int spatialQuality = quality.isValid() ? quality.toInt() : -1;
    if (spatialQuality <= kHighestKeptBelowLossless)
        spatialQuality = host().preferencesIntFor(PrefSaveBackSpatialQuality);
    setSpatialQuality(spatialQuality);
    return true;
}

QString Exporter::fileNameWithExtension(const QString& fileName) {
    applyConfig();
    const Record* record = activeRecord();
    if (!record)
        return fileName;
    return FileNameWithoutExtension(fileName) + QLatin1Char('.') + extensionText(record->extension);
}

bool Exporter::exportImageToFile(Image image, const QString& path) {
    const std::optional<QByteArray> bytes = encodeImage(std::move(image));
    // Short-circuits, so nothing is written when encoding failed.
    return bytes && writeEncodedToFile(*bytes, path);
}

std::optional<QByteArray> Exporter::encodeImage(Image image) {
    Record* record = activeRecord();
    if (!record) {
        // No file is attempted; errorString then reports this code.
        _lastError = kNoExporterError;
        return std::nullopt;
    }
    applyConfig();
    GraphicsExporter& exporter = *record->instance;

    QByteArray profile;
    if (_useColorSync)
        profile = image.iccProfile().isEmpty() ? defaultDisplayProfile() : image.iccProfile();

    // A zero-sized image keeps its pixels' resolution, since its scale would not be meaningful.
    const bool sized = image.size().width > 0 && image.size().height > 0;
    const double scaleX = sized ? image.scaleX() : 0;
    const double scaleY = sized ? image.scaleY() : 0;
    // The only reference left, so that setting the resolution changes it in place.
    QImage pixels = image.pixels();
    image.setPixels(QImage());
    if (sized) {
        // Example: a scale of 300/72 gives 300 × 0.0254 points per metre… precisely 300 / 0.0254 ≈
        // 11811 dots per metre, which is 300 dpi.
        pixels.setDotsPerMeterX(int(std::lround(scaleX * kPointsPerInch / kMetresPerInch)));
        pixels.setDotsPerMeterY(int(std::lround(scaleY * kPointsPerInch / kMetresPerInch)));
    }

    // Any negative quality is passed as -1, leaving the format's own setting.
    exporter.setCompressionQuality(_spatialQuality >= 0 ? _spatialQuality : -1);
    exporter.setColorProfile(profile);
    exporter.setPictureName(_pictureName);
    // EXIF stays on for a thumbnail alone. Metadata is passed only when EXIF is chosen and
    // present. Metadata that fails to unflatten turns EXIF off, unless a thumbnail still needs it.
    if (_createThumbnail || _createEXIF) {
        exporter.setExifEnabled(true);
        std::optional<UserData> items;
        if (_createEXIF && !_metaData.isNull()) {
            items = UserData::fromFlattened(_metaData);
            if (!items && !_createThumbnail)
                exporter.setExifEnabled(false);
        }
        exporter.setMetaData(std::move(items));
        exporter.setThumbnailSize(_createThumbnail ? QSize(kThumbnailSide, kThumbnailSide)
                                                   : QSize());
    } else {
        exporter.setThumbnailSize(QSize());
        exporter.setExifEnabled(false);
        exporter.setMetaData(std::nullopt);
    }
    // The exporter writes its error into _lastError; bytes are returned only on no error.
    QByteArray bytes = exporter.encodeImage(pixels, _lastError);
    if (_lastError != GraphicsExporter::NoError)
        return std::nullopt;
    return bytes;
}

bool Exporter::writeEncodedToFile(const QByteArray& bytes, const QString& path) {
    _lastError = GraphicsExporter::writeFile(path, bytes);
    return _lastError == GraphicsExporter::NoError;
}

bool Exporter::writeEncodedInto(const HeldFolder& folder, const QString& name,
                                const QByteArray& bytes) {
    _lastError = GraphicsExporter::writeFileIn(folder, name, bytes);
    return _lastError == GraphicsExporter::NoError;
}

std::unique_ptr<ImageFileExporter> Exporter::clone() const {
    // The dictionary round trip opens a fresh list of exporters of the copy's own. _lastError is
    // not copied and starts at 0.
    auto copy = std::unique_ptr<Exporter>(new Exporter(Blank{}));
    copy->decodeFromDictionary(encodeInDictionary());
    copy->_spatialQuality = _spatialQuality;
    copy->_metaData = _metaData;
    copy->_pictureName = _pictureName;
    return copy;
}

QString Exporter::errorString() const {
    return errorStringForCode(_lastError);
}

QString Exporter::errorStringForCode(int code) {
    // 0 is no error. Otherwise the localised "ERROR_CODE_MSG" text and the code are joined, for
    // example as "<message>: -3000", and the result is localised again.
    if (code == 0)
        return QString();
    return localizedString(
        QStringLiteral("%1: %2").arg(localizedString(QStringLiteral("ERROR_CODE_MSG"))).arg(code));
}
