#include "library/TemplateHandle.h"

#include "framework/model/PageDesc.h"
#include "framework/model/TMObjectGroup.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TemplateFileFormat.h"
#include "library/TemplateInfoCache.h"
#include "library/TemplateThumbnailDrawer.h"
#include "platform/archiving/ArchivedValues.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/Document.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageFocus.h"
#include "platform/imaging/PictureReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// An exact type test, not a conversion: a number where a string is expected does not match, so the
// target field keeps its cleared value and applyDefaults can still fill it.
template <class T> bool holds(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<T>();
}

// Keys of the property-list generation.
constexpr char kV1NameKey[] = "name";
constexpr char kV1CategoryKey[] = "category";
constexpr char kV1CreatorKey[] = "creator";
constexpr char kV1DescriptionKey[] = "description";
constexpr char kV1ProxyKey[] = "proxy";
constexpr char kV1ProxyFileKey[] = "file";
constexpr char kV1ProxyDataKey[] = "data";
constexpr char kV1PageDescKey[] = "pageDesc";
constexpr char kV1DpiKey[] = "dpi";
constexpr char kV1ImageFilesKey[] = "image files";
constexpr char kV1ObjectsKey[] = "objects";
constexpr char kV1KindKey[] = "kind";
constexpr char kV1EditableKey[] = "editable";
constexpr char kV1FieldNameKey[] = "f_Name";
constexpr char kV1FieldIDKey[] = "f_ID";
constexpr char kV1FieldDataKey[] = "data";
constexpr char kV1SizeKey[] = "size";
constexpr char kV1ScaleKey[] = "scale";
constexpr char kV1RatioKey[] = "ratio";

// The raw leading bytes that mark the property-list generation in templateFormatAtPath.
constexpr char kXmlSignature[] = "<?xml version=";
// The longer side of a made thumbnail, in points.
constexpr float kThumbnailSide = 96;

// UTC, so comparing this date with a stored one does not depend on the local time zone.
QDateTime modificationDate(const QString& path) {
    return QFileInfo(path).lastModified().toUTC();
}

// The decoded root of a record when it was written, is whole and decodes.
QVariant recordObject(QIODevice& file, uint32_t offset, uint32_t tag) {
    // Any state but Read gives an invalid QVariant, which no holds<> test accepts, so callers
    // leave their fields untouched.
    const TemplateFile::Record record = TemplateFile::readRecord(file, offset, tag);
    if (record.state != TemplateFile::Record::State::Read)
        return {};
    return Unarchiver::unarchiveObject(record.payload);
}

// The field is overwritten only when the record decodes to a string.
void takeText(QIODevice& file, uint32_t offset, uint32_t tag, QString& field) {
    const QVariant value = recordObject(file, offset, tag);
    if (holds<QString>(value))
        field = value.toString();
}

// Groups give their members in their place, recursively.
void appendDissolved(QList<TMObjectRef>& into, const TMObjectRef& object) {
    // Nesting is flattened in order: a group holding B and a group of D and E appends B, D, E, and
    // never a group itself.
    if (const auto group = std::dynamic_pointer_cast<TMObjectGroup>(object)) {
        for (const TMObjectRef& member : group->groupedObjects())
            appendDissolved(into, member);
        return;
    }
    into.append(object);
}

bool isPhotoCell(const QVariantMap& dictionary) {
    return dictionary.value(key(kV1KindKey)).toString() == QLatin1String("photo");
}

bool isPhotoCell(const TMObjectRef& object) {
    return std::dynamic_pointer_cast<TMPhotoObject>(object) != nullptr;
}

} // namespace

// A name with no resource gives a null Image, which callers detect with isNull().
Image TemplateHandle::applicationImageNamed(const QString& name) {
    const QImage pixels = Resources::applicationImageNamed(name);
    return pixels.isNull() ? Image() : Image(pixels);
}

// Format 0 means the path is no template, so no handle is made for it.
TemplateHandleRef TemplateHandle::templateHandleWithFile(const QString& path) {
    const int32_t format = templateFormatAtPath(path);
    if (format == 0)
        return nullptr;
    return TemplateHandleRef(new TemplateHandle(path, format));
}

TemplateHandle::TemplateHandle(const QString& path, int32_t format)
    : _fileFormat(format), _filePath(path), _fileModDate(modificationDate(path)) {}

// Returns 0 for a file that can't be opened, is neither generation, or needs a newer reader.
int32_t TemplateHandle::templateFormatAtPath(const QString& path) {
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, path))
        return 0;
    // A file shorter than the prefix skips the binary test and can still be recognised by its XML
    // signature.
    const QByteArray bytes = file.read(qint64(sizeof(HeaderPrefixRec)));
    if (bytes.size() >= qsizetype(sizeof(HeaderPrefixRec))) {
        HeaderPrefixRec prefix;
        std::memcpy(&prefix, bytes.constData(), sizeof prefix);
        SwapHeaderPrefixRecBigToHost(&prefix);
        // Both versions must exceed 511 and both magic words must match; then a minReaderVersion
        // of 512 returns the formatVersion, while 600 returns 0 without trying the XML test.
        if (prefix.formatVersion > 511 && int32_t(prefix.magic1) == int32_t(kTemplateMagicVARN) &&
            int32_t(prefix.magic2) == int32_t(kTemplateMagicVXTM) && prefix.headerVersion > 511)
            return prefix.minReaderVersion <= 512 ? prefix.formatVersion : 0;
    }
    if (bytes.startsWith(kXmlSignature))
        return TemplateFormat1;
    return 0;
}

bool TemplateHandle::reset() {
    // A file that stopped being a template leaves the handle as it was, so that
    // the notice of its removal still names the template that is gone.
    const int32_t format = templateFormatAtPath(_filePath);
    if (format == 0)
        return false;
    // Both loaded flags are dropped and every cached fact cleared, so the next getter rereads the
    // file, which may now be of a different format.
    clearBasic();
    _basicPropertiesLoaded = false;
    _advancedPropertiesLoaded = false;
    _printInfo.reset();
    _namedImages.clear();
    _tempPageObjects.reset();
    _editFieldObjects.reset();
    _printAreaRects.reset();
    _pageRect = Rect();
    _photoCellsOnPage = 0;
    _paperName.clear();
    _fileFormat = format;
    // The fresh date is what adoptBasicProperties and the info-cache comparison test against.
    _fileModDate = modificationDate(_filePath);
    return true;
}

bool TemplateHandle::isEqual(const TemplateHandle& other) {
    // The const_cast is needed because documentID() may load properties; the comparison uses the
    // ID, or the file name when the ID is empty.
    return documentID() == const_cast<TemplateHandle&>(other).documentID();
}

// Category first, then name, both ignoring case: category "cards" sorts before "Labels" whatever
// the names are.
int TemplateHandle::compare(TemplateHandle& other) {
    const int byCategory = QString::compare(category(), other.category(), Qt::CaseInsensitive);
    if (byCategory != 0)
        return byCategory;
    return QString::compare(name(), other.name(), Qt::CaseInsensitive);
}

QString TemplateHandle::fileName() const {
    return QFileInfo(_filePath).fileName();
}

QDateTime TemplateHandle::fileModDate() {
    // An unset date is read from the file and kept.
    if (!_fileModDate)
        _fileModDate = modificationDate(_filePath);
    return *_fileModDate;
}

// ---------------------------------------------------------------------------
// Basic properties

bool TemplateHandle::adoptBasicProperties(const TemplateHandle& loaded) {
    // Copies only into an unloaded handle from a loaded one of the binary generation with the same
    // path, format and modification date, so properties read from an older state of the file are
    // refused.
    if (_basicPropertiesLoaded || !loaded._basicPropertiesLoaded || family() != TemplateFormat2 ||
        loaded._filePath != _filePath || loaded._fileFormat != _fileFormat ||
        loaded._fileModDate != _fileModDate)
        return false;
    _version = loaded._version;
    _name = loaded._name;
    _documentID = loaded._documentID;
    _creator = loaded._creator;
    _category = loaded._category;
    _description = loaded._description;
    _copyright = loaded._copyright;
    _thumbnailProxy = loaded._thumbnailProxy;
    _basicPropertiesLoaded = true;
    return true;
}

// For any other family no flag is set, so each getter retries and returns the cleared values.
void TemplateHandle::loadBasic() {
    if (_basicPropertiesLoaded)
        return;
    if (family() == TemplateFormat2)
        getBasic2xProperties();
    else if (family() == TemplateFormat1)
        getBasic1xProperties();
}

int32_t TemplateHandle::version() {
    loadBasic();
    return _version;
}

QString TemplateHandle::name() {
    loadBasic();
    return _name;
}

QString TemplateHandle::documentID() {
    loadBasic();
    if (_documentID.isEmpty())
        return fileName();
    return _documentID;
}

QString TemplateHandle::category() {
    loadBasic();
    return _category;
}

QString TemplateHandle::creator() {
    loadBasic();
    return _creator;
}

QString TemplateHandle::description() {
    loadBasic();
    return _description;
}

QString TemplateHandle::copyright() {
    loadBasic();
    return _copyright;
}

// A thumbnail the file carried wins; otherwise one is rendered, and a failed render returns the
// null proxy so the next call tries again.
Image TemplateHandle::thumbnailProxy() {
    loadBasic();
    if (!_thumbnailProxy.isNull())
        return _thumbnailProxy;
    const Image made = makeThumbnail();
    if (made.isNull())
        return _thumbnailProxy;
    _thumbnailProxy = made;
    // Listing the older generation reads the cache, not the file: the made
    // thumbnail goes there, so it is made once.
    if (family() == TemplateFormat1)
        TemplateInfoCache::sharedTemplateInfoCache().storeInfoFromTemplate(*this);
    return _thumbnailProxy;
}

Image TemplateHandle::makeThumbnail() {
    TemplateThumbnailDrawer* drawer = TemplateThumbnailDrawer::current();
    const Rect page = pageRect();
    // A page whose width is 0 or not finite would make the scale below meaningless, so no drawer
    // or such a page gives a null image.
    if (!drawer || page.isEmpty() || !std::isfinite(page.width()) || !std::isfinite(page.height()))
        return {};
    // The longer page side becomes 96 points: a 612 by 792 page gives scale 96/792, about 0.121,
    // and bounds of about 74 by 96.
    const float scale = kThumbnailSide / std::max(page.width(), page.height());
    const Rect bounds(0, 0, page.width() * scale, page.height() * scale);
    Image image;
    image.setSize(bounds.size);
    ImageFocus focus(image);
    GraphicsContext* context = focus.context();
    if (!context)
        return {};
    // The frame is drawn after the template so it lies on top, and focus is released before the
    // image is returned.
    drawer->drawThumbnail(shared_from_this(), bounds);
    context->frameRect(bounds);
    focus.unlockFocus();
    return image;
}

// QString::clear() makes a string null, which is how applyDefaults tells an unread field from an
// empty one read from the file.
void TemplateHandle::clearBasic() {
    _version = 0;
    _name.clear();
    _documentID.clear();
    _creator.clear();
    _category.clear();
    _description.clear();
    _copyright.clear();
    _thumbnailProxy = Image();
}

void TemplateHandle::applyDefaults(bool withCopyright) {
    if (_name.isNull())
        _name = fileName();
    if (_documentID.isNull())
        _documentID = fileName();
    if (_creator.isNull())
        _creator = QLatin1String("");
    if (_category.isNull())
        _category = localizedString(key(kCustomCategoryKey));
    if (_description.isNull())
        _description = localizedString(key(kNoDescriptionKey));
    if (withCopyright && _copyright.isNull())
        _copyright = QLatin1String("");
}

bool TemplateHandle::getBasic2xProperties() {
    // Clearing first means a failed read leaves no values from an earlier state of the file; the
    // flag stays unset so the next getter tries again.
    clearBasic();
    if (family() != TemplateFormat2 || _filePath.isEmpty())
        return false;
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, _filePath))
        return false;
    const std::optional<HeaderPrefixRec> prefix = TemplateFile::readHeaderPrefix(file);
    const std::optional<HeaderOffsetsRec> offsets = TemplateFile::readHeaderOffsets(file);
    // Without offsets the version may still be known, and the texts fall to applyDefaults while
    // the handle still counts as loaded.
    if (prefix)
        _version = prefix->changeVersion;
    if (offsets) {
        using Word = HeaderOffsetsRec::Word;
        const auto& word = offsets->word;
        takeText(file, word[Word::Name], kRecordName, _name);
        takeText(file, word[Word::DocumentID], kRecordDocumentID, _documentID);
        takeText(file, word[Word::Creator], kRecordCreator, _creator);
        takeText(file, word[Word::Category], kRecordCategory, _category);
        takeText(file, word[Word::Description], kRecordDescription, _description);
        takeText(file, word[Word::Copyright], kRecordCopyright, _copyright);
        const QVariant thumbnail = recordObject(file, word[Word::Thumbnail], kRecordThumbnail);
        if (holds<Image>(thumbnail))
            _thumbnailProxy = thumbnail.value<Image>();
    }
    applyDefaults(true);
    _basicPropertiesLoaded = true;
    return true;
}

// Any root other than a dictionary, including an unreadable file, gives no list.
std::optional<QVariantMap> TemplateHandle::readPropertyList() const {
    const QVariant root = PropertyList::readFromFile(_filePath);
    if (!holds<QVariantMap>(root))
        return std::nullopt;
    return root.toMap();
}

bool TemplateHandle::getBasic1xProperties() {
    clearBasic();
    if (family() != TemplateFormat1 || _filePath.isEmpty())
        return false;
    TemplateInfoCache& cache = TemplateInfoCache::sharedTemplateInfoCache();
    if (const std::optional<QVariantMap> entry = cache.retreiveTemplateInfo(_filePath)) {
        // The cache file keeps dates to the second.
        if (entry->value(key(kInfoCacheModDateKey)).toDateTime().toSecsSinceEpoch() ==
            fileModDate().toSecsSinceEpoch()) {
            const auto text = [&](const char* name, QString& field) {
                const QVariant value = entry->value(key(name));
                if (holds<QString>(value))
                    field = value.toString();
            };
            text(kInfoCacheNameEntryKey, _name);
            text(kInfoCacheDocumentIDKey, _documentID);
            text(kInfoCacheCategoryKey, _category);
            text(kInfoCacheCreatorKey, _creator);
            text(kInfoCacheDescriptionKey, _description);
            // The cache keeps the thumbnail as archived bytes, decoded back into an Image.
            if (const QVariant proxy = entry->value(key(kInfoCacheProxyKey));
                holds<QByteArray>(proxy))
                if (const std::optional<Image> image =
                        Unarchiver::unarchiveValue<Image>(proxy.toByteArray()))
                    _thumbnailProxy = *image;
            applyDefaults(true);
            _basicPropertiesLoaded = true;
            return true;
        }
        // A stale entry is deleted before the file itself is read.
        cache.deleteTemplateInfo(_filePath);
    }
    const std::optional<QVariantMap> root = readPropertyList();
    if (!root)
        return false;
    const auto text = [&](const char* name, QString& field) {
        const QVariant value = root->value(key(name));
        if (holds<QString>(value))
            field = value.toString();
    };
    text(kV1NameKey, _name);
    text(kV1CategoryKey, _category);
    text(kV1CreatorKey, _creator);
    text(kV1DescriptionKey, _description);
    // A named application image wins over embedded picture bytes; picture bytes that don't decode
    // leave the thumbnail null.
    const QVariantMap proxy = root->value(key(kV1ProxyKey)).toMap();
    if (const QVariant file = proxy.value(key(kV1ProxyFileKey)); holds<QString>(file)) {
        _thumbnailProxy = applicationImageNamed(file.toString());
    } else if (const QVariant data = proxy.value(key(kV1ProxyDataKey)); holds<QByteArray>(data)) {
        const QImage pixels =
            PictureReader(QStringLiteral("the thumbnail of %1").arg(_filePath), data.toByteArray())
                .read();
        if (!pixels.isNull())
            _thumbnailProxy = Image(pixels);
    }
    applyDefaults(false);
    _basicPropertiesLoaded = true;
    // The values just read are written back so the next listing can use the cache instead of the
    // file.
    cache.storeInfoFromTemplate(*this);
    return true;
}

// ---------------------------------------------------------------------------
// Advanced properties

void TemplateHandle::loadAdvanced() {
    // As with loadBasic, a failed read leaves the flag unset and is retried on the next call.
    if (_advancedPropertiesLoaded)
        return;
    if (family() == TemplateFormat2)
        getAdvanced2xProperties();
    else if (family() == TemplateFormat1)
        getAdvanced1xProperties();
}

// The copy carries every loaded fact; calling objectsOnPage on it fills its cell count, fields and
// print areas now.
TemplateHandleRef TemplateHandle::snapshot() {
    loadBasic();
    loadAdvanced();
    TemplateHandleRef copy(new TemplateHandle(*this));
    // The page's facts (cells, fields, print areas) are read now, not where the copy is used.
    copy->objectsOnPage(0);
    return copy;
}

Rect TemplateHandle::pageRect() {
    loadAdvanced();
    return _pageRect;
}

bool TemplateHandle::flipped() {
    loadAdvanced();
    return _flipped;
}

QVariantList TemplateHandle::namedImages() {
    loadAdvanced();
    return _namedImages;
}

int32_t TemplateHandle::paperOrientation() {
    loadAdvanced();
    return _paperOrientation;
}

void TemplateHandle::setOrientationFromPage() {
    // A page taller than wide gives 0, any other page 1: 612 by 792 gives 0, a square page 1.
    _paperOrientation = _pageRect.size.height > _pageRect.size.width ? 0 : 1;
}

bool TemplateHandle::getAdvanced2xProperties() {
    // Advanced facts are cleared first so a failed read leaves none from before.
    _printInfo.reset();
    _namedImages.clear();
    _pageRect = Rect();
    if (family() != TemplateFormat2 || _filePath.isEmpty())
        return false;
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, _filePath))
        return false;
    if (!TemplateFile::readHeaderPrefix(file))
        return false;
    const std::optional<HeaderOffsetsRec> offsets = TemplateFile::readHeaderOffsets(file);
    if (!offsets)
        return false;
    using Word = HeaderOffsetsRec::Word;
    const auto& word = offsets->word;
    if (const QVariant info = recordObject(file, word[Word::PrintInfo], kRecordPrintInfo);
        holds<PrintInfo>(info))
        _printInfo = info.value<PrintInfo>();
    // An offset of 0 means no page record: 8.5 by 11 at 72 points per unit gives 612 by 792.
    if (word[Word::PageDescription] == 0) {
        _pageRect = Rect(0, 0, 612, 792);
    } else if (const QVariant page =
                   recordObject(file, word[Word::PageDescription], kRecordPageDescription);
               holds<QVariantMap>(page)) {
        const QVariantMap desc = page.toMap();
        // The flipped flag is stored as a number; any nonzero value counts.
        _flipped = desc.value(key(kPageDescFlippedKey)).toLongLong() != 0;
        // An auto-sized page takes the paper size of the print info and stays an empty rect
        // without one.
        if (desc.value(key(kPageDescAutoSizeKey)).toBool()) {
            if (_printInfo)
                _pageRect = Rect(Point{}, _printInfo->paperSize());
        } else {
            const auto number = [&](const char* name, double fallback) {
                const QVariant value = desc.value(key(name));
                return value.isValid() ? value.toDouble() : fallback;
            };
            // Missing values fall back to 72, 8.5 and 11; 72 points per unit with width 4 and
            // height 6 gives 288 by 432.
            const double ppu = number(kPageDescPointsPerUnitKey, 72);
            _pageRect = Rect(0, 0, float(ppu * number(kPageDescWidthKey, 8.5)),
                             float(ppu * number(kPageDescHeightKey, 11)));
        }
    }
    setOrientationFromPage();
    if (const QVariant images = recordObject(file, word[Word::NamedImages], kRecordNamedImages);
        holds<QVariantList>(images))
        _namedImages = images.toList();
    _advancedPropertiesLoaded = true;
    return true;
}

bool TemplateHandle::getAdvanced1xProperties() {
    _namedImages.clear();
    _pageRect = Rect();
    if (family() != TemplateFormat1 || _filePath.isEmpty())
        return false;
    const std::optional<QVariantMap> root = readPropertyList();
    if (!root)
        return false;
    const QVariant page = root->value(key(kV1PageDescKey));
    // Only a dictionary page description sets the loaded flag; without one the method returns
    // false and loadAdvanced retries, though images and objects are still read.
    if (holds<QVariantMap>(page)) {
        const QVariantMap desc = page.toMap();
        const auto number = [&](const char* name, double fallback) {
            const QVariant value = desc.value(key(name));
            return value.isValid() ? value.toDouble() : fallback;
        };
        const double dpi = number(kV1DpiKey, 72);
        // dpi times inches: 300 dpi and a width of 8.5 give 2550.
        _pageRect = Rect(0, 0, float(dpi * number(kPageDescWidthKey, 8.5)),
                         float(dpi * number(kPageDescHeightKey, 11)));
        _flipped = desc.value(key(kPageDescFlippedKey)).toBool();
        _paperName = desc.value(key(kPageDescNameKey)).toString();
        setOrientationFromPage();
        _advancedPropertiesLoaded = true;
    }
    _namedImages = root->value(key(kV1ImageFilesKey)).toList();
    QList<QVariantMap> objects;
    for (const QVariant& item : root->value(key(kV1ObjectsKey)).toList())
        if (holds<QVariantMap>(item))
            objects.append(item.toMap());
    // These objects are kept so the next objectsOnPage call need not parse the file again.
    _tempPageObjects = objects;
    return holds<QVariantMap>(page);
}

// ---------------------------------------------------------------------------
// Page contents

QList<QVariantMap> TemplateHandle::objectsOn1xPage() {
    // The kept list is consumed: a second call reads the file anew.
    if (_tempPageObjects) {
        QList<QVariantMap> objects = std::move(*_tempPageObjects);
        _tempPageObjects.reset();
        return objects;
    }
    QList<QVariantMap> objects;
    if (const std::optional<QVariantMap> root = readPropertyList())
        for (const QVariant& item : root->value(key(kV1ObjectsKey)).toList())
            if (holds<QVariantMap>(item))
                objects.append(item.toMap());
    return objects;
}

QList<TMObjectRef> TemplateHandle::objectsOn2xPage() {
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, _filePath))
        return {};
    if (!TemplateFile::readHeaderPrefix(file))
        return {};
    const std::optional<HeaderOffsetsRec> offsets = TemplateFile::readHeaderOffsets(file);
    // A file whose offset table counts no pages yields no objects.
    if (!offsets || offsets->word[HeaderOffsetsRec::PageCount] < 1)
        return {};
    const QVariant page = recordObject(file, offsets->word[HeaderOffsetsRec::Page], kRecordPage);
    if (!holds<QVariantList>(page))
        return {};
    QList<TMObjectRef> objects;
    // Items that aren't dictionaries, and ones no template object is made from, are skipped.
    for (const QVariant& item : page.toList()) {
        if (!holds<QVariantMap>(item))
            continue;
        const QVariantMap representation = item.toMap();
        if (const TMObjectRef object = TMObject::newTemplateObjectOfKindWithRepresentation(
                representation.value(key(kKindKey)).toString(), representation))
            appendDissolved(objects, object);
    }
    return objects;
}

// Every call rereads the objects and replaces the recorded cell count, fields and print areas; an
// empty page clears them to 0 and none.
TemplatePageObjects TemplateHandle::objectsOnPage(int32_t) {
    TemplatePageObjects result;
    if (family() == TemplateFormat1)
        result.dictionaries = objectsOn1xPage();
    else if (family() == TemplateFormat2)
        result.objects = objectsOn2xPage();
    if (result.isEmpty()) {
        _photoCellsOnPage = 0;
        _editFieldObjects.reset();
        _printAreaRects.reset();
        return result;
    }
    int32_t cells = 0;
    QVariantList fields;
    QStringList printAreas;
    // The serial is the field's index before it is added: the first field gets 0, the second 1.
    const auto addField = [&](const QString& name, const QString& id, const QString& value) {
        fields.append(QVariantMap{{key(kEditFieldNameKey), name},
                                  {key(kEditFieldIDKey), id},
                                  {key(kEditFieldValueKey), value},
                                  {key(kEditFieldSerialKey), qlonglong(fields.size())}});
    };
    // Only one of the two lists is filled, depending on the family, so only one of these loops
    // does any work.
    for (const QVariantMap& dictionary : std::as_const(result.dictionaries)) {
        if (isPhotoCell(dictionary))
            ++cells;
        // In a property list an editable text counts as a field; the flag is read as a number and
        // any nonzero value counts.
        if (dictionary.value(key(kV1KindKey)).toString() == QLatin1String("text") &&
            dictionary.value(key(kV1EditableKey)).toLongLong() != 0)
            addField(dictionary.value(key(kV1FieldNameKey)).toString(),
                     dictionary.value(key(kV1FieldIDKey)).toString(),
                     dictionary.value(key(kV1FieldDataKey)).toString());
    }
    for (const TMObjectRef& object : std::as_const(result.objects)) {
        if (isPhotoCell(object))
            ++cells;
        if (const auto text = std::dynamic_pointer_cast<TMTextObject>(object);
            text && text->variant() == 1)
            addField(text->name(), text->identifier(), text->text());
        // Print areas are kept as text made from each area's frame.
        if (std::dynamic_pointer_cast<TMPrintAreaObject>(object))
            printAreas.append(stringFromRect(object->frame()));
    }
    _photoCellsOnPage = cells;
    _editFieldObjects = fields;
    _printAreaRects = printAreas;
    return result;
}

// Cells are counted in page order across the filled list; a cell index beyond the last photo cell
// gives an empty Size.
Size TemplateHandle::photoCellSize(int32_t cell, int32_t page) {
    const TemplatePageObjects objects = objectsOnPage(page);
    int32_t index = 0;
    for (const TMObjectRef& object : objects.objects)
        if (isPhotoCell(object) && index++ == cell)
            return object->size();
    for (const QVariantMap& dictionary : objects.dictionaries) {
        if (!isPhotoCell(dictionary) || index++ != cell)
            continue;
        if (const QVariant size = dictionary.value(key(kV1SizeKey)); holds<QVariantMap>(size)) {
            const QVariantMap s = size.toMap();
            // Sizes here are in inches: a width of 2 and height of 3 give 144 by 216 points.
            return Size{float(s.value(key(kPageDescWidthKey)).toDouble() * 72),
                        float(s.value(key(kPageDescHeightKey)).toDouble() * 72)};
        }
        if (const QVariant scale = dictionary.value(key(kV1ScaleKey)); holds<QVariantMap>(scale)) {
            // A scale ratio of 1.5 gives a 150 by 150 cell; a cell with neither size nor scale is
            // 100 by 100.
            const float side = float(scale.toMap().value(key(kV1RatioKey)).toDouble() * 100);
            return Size{side, side};
        }
        return Size{100, 100};
    }
    return Size{};
}

float TemplateHandle::photoCellRotation(int32_t cell, int32_t page) {
    // Only the binary generation stores rotation; the other family, and a cell index beyond the
    // last, give 0.
    if (family() != TemplateFormat2)
        return 0;
    int32_t index = 0;
    for (const TMObjectRef& object : objectsOnPage(page).objects)
        if (isPhotoCell(object) && index++ == cell)
            return object->rotation();
    return 0;
}

// ---------------------------------------------------------------------------
// Print settings

void TemplateHandle::assertPageDesc(PrintInfo& printInfo) {
    loadAdvanced();
    const Size pageSize = _pageRect.size;
    // The paper name comes from the stored print info in the binary generation and from the page
    // description in the other.
    const QString paperName = family() == TemplateFormat2
                                  ? (_printInfo ? _printInfo->paperName() : QString())
                                  : _paperName;
    if (!paperName.isEmpty())
        printInfo.setPaperName(paperName);
    const auto orientation = PrintInfo::Orientation(_paperOrientation);
    printInfo.setOrientation(orientation);
    // The page size wins over whatever paper the print info had.
    if (printInfo.paperSize() != pageSize)
        printInfo.setPaperSize(pageSize);
    // A zero paper size falls back to the paper named "Letter", and the orientation is set again
    // after the name.
    if (printInfo.paperSize() == Size{}) {
        printInfo.setPaperName(QStringLiteral("Letter"));
        printInfo.setOrientation(orientation);
    }
}

void TemplateHandle::assertPageDescOnDocument(Document& document) {
    loadAdvanced();
    if (family() == TemplateFormat2) {
        // The binary generation starts from its own print info when it has one, else the
        // document's, and forces only the paper size; the other generation goes through
        // assertPageDesc.
        PrintInfo info = _printInfo ? *_printInfo : document.printInfo();
        if (info.paperSize() != _pageRect.size)
            info.setPaperSize(_pageRect.size);
        document.setPrintInfo(info);
        return;
    }
    PrintInfo info = document.printInfo();
    assertPageDesc(info);
    document.setPrintInfo(info);
}
