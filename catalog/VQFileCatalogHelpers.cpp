// Typed operations over the catalog's numbered attributes.
#include "catalog/EXIFReader.h"
#include "catalog/LayoutFacts.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQIPhotoBridge.h"

#include "platform/foundation/LocalizedStrings.h"
#include "utilities/NumberText.h"

#include <QBuffer>
#include <QImageWriter>
#include <QVariantMap>
#include <array>
#include <cstring>
#include <utility>

namespace {

// These keys are passed through localizedString for the labels in getTransformSummaryAtIndex; the
// text shown is whatever the localization returns for them.
constexpr char kRotateKey[] = "ROTATE";
constexpr char kSaturateKey[] = "SATURATE";
constexpr char kBrightenKey[] = "BRIGHTEN";
constexpr char kContrastKey[] = "CONTRAST";
constexpr char kSharpenKey[] = "SHARPEN";
constexpr char kNoneKey[] = "NONE";
constexpr char kIPhotoPrefix[] = "iPhoto";
constexpr char kIPhotoCaptionCode[] = "IP001";
constexpr char kIPhotoRatingCode[] = "IP002";
constexpr char kIPhotoCommentCode[] = "IP003";
constexpr char kTemplatePrefix[] = "Template";
constexpr char kPageNumberCode[] = "T001";
constexpr char kPageCountCode[] = "T002";
// Maps the code after "Template-" in a tag to the fact the layout supplies.
// getEXIFValueForTagAtIndex scans it in order and returns the first match.
constexpr std::pair<const char*, LayoutFacts::MasterFact> kMasterTemplateCodes[] = {
    {"T003", LayoutFacts::MasterFact::Name},        {"T004", LayoutFacts::MasterFact::Category},
    {"T005", LayoutFacts::MasterFact::Creator},     {"T006", LayoutFacts::MasterFact::Copyright},
    {"T007", LayoutFacts::MasterFact::Description},
};
// setFileImageCropAtIndexTo ignores any crop with a width or height of 3 or less. Nothing is
// stored, so the previous crop stays.
constexpr float kSmallestCropSide = 3;

// Copies bytes into the array only when their count is exactly N floats. Missing, empty or wrongly
// sized data yields all zeros, so an unset crop reads back as a zero rect.
template <size_t N> std::array<float, N> floatsFromData(const QByteArray& data) {
    std::array<float, N> values{};
    if (data.size() == qsizetype(sizeof values))
        std::memcpy(values.data(), data.constData(), sizeof values);
    return values;
}

// The inverse of floatsFromData: the array's own in-memory bytes, N times sizeof(float), in host
// byte order.
template <size_t N> QByteArray dataFromFloats(const std::array<float, N>& values) {
    return QByteArray(reinterpret_cast<const char*>(values.data()), sizeof values);
}

QString localized(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// Whether the value is a number equal to the neutral one.
bool isNeutral(const QVariant& value, double neutral) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Both the conversion and an exact match are required. A value that does not convert to a
    // number, such as an invalid QVariant, counts as not neutral.
    return ok && number == neutral;
}

} // namespace

bool VQFileCatalog::fileImageLoadedAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrImageLoaded, index).toBool();
}

Image VQFileCatalog::getFileImageAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrImage, index).value<Image>();
}

// Only the first index that getSelectedIndices returns is encoded. An empty selection gives empty
// bytes without reading any image.
QByteArray VQFileCatalog::selectionTIFFData() {
    const QList<int> selected = getSelectedIndices();
    return selected.isEmpty() ? QByteArray() : fullSizeTIFFDataAtIndex(selected.first());
}

QByteArray VQFileCatalog::fullSizeTIFFDataAtIndex(int index) {
    if (index < 0 || index >= fileCount())
        return {};
    // Screen-resolution delivery is switched off just for this read, and the caller's setting is
    // put back before the image is checked or encoded.
    const bool screen = deliverScreenResolution();
    setDeliverScreenResolution(false);
    const Image image = getFileAttributeAtIndex(kCatalogAttrFullImage, index).value<Image>();
    setDeliverScreenResolution(screen);
    // A null image, a buffer that won't open and a failed TIFF write all return empty bytes.
    // Callers cannot tell these cases apart.
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) ||
        !QImageWriter(&buffer, "tiff").write(image.toQImage()))
        return {};
    return bytes;
}

Image VQFileCatalog::getFileDirectImageAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrFullImage, index).value<Image>();
}

QVariant VQFileCatalog::getFileImageDataSizeAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrFileSize, index);
}

Size VQFileCatalog::getFileImageSizeAtIndex(int index) {
    const QVariant text = getFileAttributeAtIndex(kCatalogAttrImageSize, index);
    // The size is stored as text and parsed by sizeFromString. An absent value gives kZeroSize.
    return text.isValid() ? sizeFromString(text.toString()) : kZeroSize;
}

QString VQFileCatalog::getFileUnreadableReasonAtIndex(int index) {
    // The entry's stored reason is read directly under _theLock rather than through
    // getFileAttributeAtIndex. An index with no entry yields an empty string.
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = entryAtIndex(index);
    return record ? record->value(entryKey<kEntryBadKey>()).toString() : QString();
}

QString VQFileCatalog::getFileNameAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrName, index).toString();
}

QString VQFileCatalog::getFilePathAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
}

QString VQFileCatalog::getFileLocationAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrLocation, index).toString();
}

QVariant VQFileCatalog::getSerialNumberAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrSerialNumber, index);
}

QString VQFileCatalog::getTransformSummaryAtIndex(int index) {
    const QVariant rotation = getFileAttributeAtIndex(kCatalogAttrRotation, index);
    const QVariant sharpness = getFileAttributeAtIndex(kCatalogAttrSharpness, index);
    const QVariant contrast = getFileAttributeAtIndex(kCatalogAttrContrast, index);
    const QVariant saturation = getFileAttributeAtIndex(kCatalogAttrSaturation, index);
    const QVariant brightness = getFileAttributeAtIndex(kCatalogAttrBrightness, index);
    // Parts are added in the fixed order rotation, saturation, brightness, contrast, sharpness.
    // For example, rotation 90, saturation 1.25, contrast 0.9 and sharpness 2 give "<ROTATE>:
    // 90.0, <SATURATE>: 25.0%, <CONTRAST>: -10.0%, <SHARPEN>: 2", with the decimal text localized.
    QStringList parts;
    if (!isNeutral(rotation, 0))
        parts.append(UTLocalizeDecimalString(QString::asprintf(
            "%s: %1.1f", qUtf8Printable(localized(kRotateKey)), double(rotation.toFloat()))));
    // These factors are neutral at 1.0 and are shown as a signed percentage change, (value − 1) ×
    // 100, with one decimal. Here %% prints a literal percent sign.
    const auto percent = [&](const char* key, const QVariant& value) {
        if (!isNeutral(value, 1.0))
            parts.append(UTLocalizeDecimalString(
                QString::asprintf("%s: %1.1f%%", qUtf8Printable(localized(key)),
                                  double((value.toFloat() - 1.0f) * 100.0f))));
    };
    percent(kSaturateKey, saturation);
    percent(kBrightenKey, brightness);
    percent(kContrastKey, contrast);
    // Sharpness is truncated to an int, so it skips decimal localization.
    if (!isNeutral(sharpness, 0))
        parts.append(QString::asprintf("%s: %d", qUtf8Printable(localized(kSharpenKey)),
                                       int(sharpness.toFloat())));
    // When every value is neutral, the localized NONE text is returned instead of an empty string.
    return parts.isEmpty() ? localized(kNoneKey) : parts.join(QStringLiteral(", "));
}

bool VQFileCatalog::getFileSelectionStateAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrSelected, index).toBool();
}

void VQFileCatalog::setFileSelectionStateAtIndexTo(int index, bool flag) {
    setFileAttributeAtIndexToValue(kCatalogAttrSelected, index, flag);
}

// The crop is stored as four floats: x, y, width, height. A zero rect is also what the setter
// stores when the crop covers the whole image.
Rect VQFileCatalog::getFileImageCropAtIndex(int index) {
    const auto v =
        floatsFromData<4>(getFileAttributeAtIndex(kCatalogAttrCrop, index).toByteArray());
    return Rect(v[0], v[1], v[2], v[3]);
}

void VQFileCatalog::setFileImageCropAtIndexTo(int index, Rect r) {
    const auto store = [&](const Rect& crop) {
        setFileAttributeAtIndexToValue(
            kCatalogAttrCrop, index,
            dataFromFloats<4>({crop.origin.x, crop.origin.y, crop.size.width, crop.size.height}));
    };
    // A zero rect is stored as given, before the size checks that would otherwise drop it.
    if (r == kZeroRect) {
        store(r);
        return;
    }
    if (r.size.width <= kSmallestCropSide || r.size.height <= kSmallestCropSide)
        return;
    // Worked example: with an image of 100×80 and r = (−5, 30, 120, 60), the width is clamped to
    // 100 and the origin x becomes 0. Since y + height = 90 ≥ 80, y drops by 10 to 20, and (0, 20,
    // 100, 60) is stored. With an unknown size (kZeroSize), both sides clamp to 0 and a zero rect
    // is stored.
    const Size s = getFileImageSizeAtIndex(index);
    r.size.width = std::min(r.size.width, s.width);
    r.size.height = std::min(r.size.height, s.height);
    // A crop that spans the whole image after clamping is stored as the zero rect.
    if (r.size == s) {
        store(kZeroRect);
        return;
    }
    if (r.origin.x < 0)
        r.origin.x = 0;
    if (r.origin.y < 0)
        r.origin.y = 0;
    if (r.origin.x + r.size.width >= s.width)
        r.origin.x -= r.origin.x + r.size.width - s.width;
    if (r.origin.y + r.size.height >= s.height)
        r.origin.y -= r.origin.y + r.size.height - s.height;
    store(r);
}

Point VQFileCatalog::getFileImageOffsetAtIndex(int index) {
    const auto v =
        floatsFromData<2>(getFileAttributeAtIndex(kCatalogAttrOffset, index).toByteArray());
    return Point{v[0], v[1]};
}

// Stored as two floats. An unset offset reads back as (0, 0).
void VQFileCatalog::setFileImageOffsetAtIndexTo(int index, Point offset) {
    setFileAttributeAtIndexToValue(kCatalogAttrOffset, index,
                                   dataFromFloats<2>({offset.x, offset.y}));
}

QVariantList VQFileCatalog::getFileImageRedEyeAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrRedEye, index).toList();
}

void VQFileCatalog::setFileImageRedEyeAtIndexTo(int index, const QVariantList& spots) {
    setFileAttributeAtIndexToValue(kCatalogAttrRedEye, index, spots);
}

QVariantList VQFileCatalog::getFileImageCaptionsAtIndex(int index) {
    return getFileAttributeAtIndex(kCatalogAttrCaptions, index).toList();
}

void VQFileCatalog::setFileImageCaptionsAtIndexTo(int index, const QVariantList& captions) {
    setFileAttributeAtIndexToValue(kCatalogAttrCaptions, index, captions);
}

// Returns false when nothing is selected or when every selected entry already holds all four
// values. The selection is walked from its last index to its first.
bool VQFileCatalog::adjustSelectionSharpnessContrastSaturationBrightness(float sharpness,
                                                                         float contrast,
                                                                         float saturation,
                                                                         float brightness) {
    const QList<int> selected = getSelectedIndices();
    if (selected.isEmpty())
        return false;
    const std::pair<int, float> wanted[] = {{kCatalogAttrSharpness, sharpness},
                                            {kCatalogAttrContrast, contrast},
                                            {kCatalogAttrSaturation, saturation},
                                            {kCatalogAttrBrightness, brightness}};
    bool changed = false;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        for (const auto& [attribute, value] : wanted) {
            // This is an exact float comparison. A missing attribute reads as 0, so a wanted value
            // of 0 is not written for it.
            if (getFileAttributeAtIndex(attribute, *it).toFloat() == value)
                continue;
            setFileAttributeAtIndexToValue(attribute, *it, value);
            changed = true;
        }
    }
    return changed;
}

// Tags starting with "iPhoto" ask VQIPhotoBridge by file path, and tags starting with "Template"
// ask the layout. Any other tag is looked up in the entry's EXIF map. Only the piece after the
// first '-' is compared, so later pieces are ignored.
QString VQFileCatalog::getEXIFValueForTagAtIndex(const QString& tag, int index,
                                                 LayoutFacts* layout) {
    // Every miss returns this non-null empty string. The last line converts a null EXIF value into
    // it as well.
    const QString empty = QStringLiteral("");
    if (tag.startsWith(QLatin1String(kIPhotoPrefix))) {
        const QString path = getFilePathAtIndex(index);
        const QStringList pieces = tag.split(QLatin1Char('-'));
        if (path.isEmpty() || pieces.size() < 2)
            return empty;
        VQIPhotoBridge* library = VQIPhotoBridge::sharedIPhotoBridge();
        if (pieces[1] == QLatin1String(kIPhotoCaptionCode))
            return library->captionAtPath(path);
        if (pieces[1] == QLatin1String(kIPhotoRatingCode)) {
            // Stars go from 1 to 5; a rating beyond them has no text of its own.
            const int rating = library->ratingAtPath(path);
            // For example, a rating of 3 looks up STAR_RATING_3, while 0, −1 or 7 all look up
            // STAR_RATING_0.
            return localizedString(
                QStringLiteral("STAR_RATING_%1").arg(rating >= 1 && rating <= 5 ? rating : 0));
        }
        if (pieces[1] == QLatin1String(kIPhotoCommentCode))
            return library->commentAtPath(path);
        return empty;
    }
    if (tag.startsWith(QLatin1String(kTemplatePrefix))) {
        const QStringList pieces = tag.split(QLatin1Char('-'));
        // Any photo of the catalog, also one kept in the document without a file:
        // the page's facts do not depend on where the photo came from.
        if (!layout || index < 0 || index >= fileCount() || pieces.size() < 2)
            return empty;
        const QString& code = pieces[1];
        if (code == QLatin1String(kPageNumberCode))
            return QString::number(layout->currentPageNum() + 1);
        if (code == QLatin1String(kPageCountCode))
            return QString::number(layout->pageCount());
        // The first code in kMasterTemplateCodes that matches decides the fact. A code with no
        // match falls through to the empty string.
        for (const auto& [master, fact] : kMasterTemplateCodes)
            if (code == QLatin1String(master))
                return layout->masterTemplateFact(fact);
        return empty;
    }
    // An entry whose EXIF attribute is absent or not a map converts to an empty map and returns
    // empty without calling EXIFValueForKey.
    const QVariantMap exif = getFileAttributeAtIndex(kCatalogAttrEXIF, index).toMap();
    if (exif.isEmpty())
        return empty;
    const QString value = EXIFValueForKey(tag, exif);
    return value.isNull() ? empty : value;
}
