/*
 * Lets a photograph be masked by a picture file chosen by its path relative to the host's masks
 * folder. When the mask gets a parent or a new name, it copies the file's bytes into the owning
 * template document under a prefixed key. When asked to mask a rectangle, it loads the picture,
 * preferring the document's copy over the file. It turns a grey picture into alpha over black and
 * rotates it by the pattern rotation before compositing it through a mask canvas. The loaded
 * picture and the derived alpha picture are cached in `_baseImage` and `_maskingImage`. Both
 * caches are dropped whenever the name changes or new data is installed in the document.
 */
#include "framework/model/TMBitmapPhotoMask.h"
#include "framework/Formwell.h"

#include "framework/model/TMObject.h"
#include "framework/model/TMPhotoMaskCanvas.h"
#include "framework/model/TMUtilities.h"
#include "framework/model/TemplateDocument.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/HostServices.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/PictureReader.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs once during static initialisation, registering the class with `TMPhotoMask` under the name
// "TMBitmapPhotoMask".
[[maybe_unused]] const bool kRegistered = [] {
    TMPhotoMask::registerMaskClass<TMBitmapPhotoMask>(QStringLiteral("TMBitmapPhotoMask"));
    return true;
}();

// The code under which the host answers the masks folder.
constexpr int kMasksFolderCode = 1;

// The masks folder; empty when there is no host to ask.
QString masksFolder() {
    HostServices* services = HostServices::current();
    // `expandTilde` turns a leading "~" in the host's answer into a full path before callers use
    // it with `QFileInfo`.
    return services ? FileAccess::expandTilde(services->accessPath(kMasksFolderCode)) : QString();
}

// The file a pattern name stands for, when the name is plain and the file
// lies inside the masks folder (links followed); empty otherwise.
QString patternFilePath(const QString& name) {
    // Names with empty parts, "." or "..", a leading slash or a NUL are refused before the file
    // system is touched.
    if (!TMBitmapPhotoMask::isPlainPatternName(name))
        return QString();
    const QString folder = masksFolder();
    if (folder.isEmpty())
        return QString();
    // `canonicalFilePath` resolves links and returns empty for a file that does not exist, so a
    // missing pattern also yields empty here.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
    // The trailing slash matters: with folder "/m", a file "/m2/x.png" starts with "/m" but not
    // with "/m/", so it is refused.
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty() ||
        !canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')))
        return QString();
    return canonicalFile;
}

// Forms the document key as the prefix followed by the relative name, so "hearts/big.png" and
// "big.png" get distinct keys.
QString documentImageName(const QString& pattern) {
    return QString::fromLatin1(kMaskImageNamePrefix) + pattern;
}

// An archived whole number of degrees; anything unrepresentable is 0.
int wholeDegrees(double value) {
    // `int()` truncates toward zero, so 90.7 gives 90 and -45.5 gives -45. NaN, infinities and
    // values at or beyond the `int` limits give 0 instead of undefined behaviour.
    if (!std::isfinite(value) || value >= double(std::numeric_limits<int>::max()) ||
        value <= double(std::numeric_limits<int>::min()))
        return 0;
    return int(value);
}

// Grey values as alpha over black.
QImage alphaFromGrey(const QImage& grey) {
    // The target is non-premultiplied `ARGB32`, so black with the grey byte as alpha is stored
    // as-is: grey 255 is fully opaque, 0 fully clear. Each source row is read one byte per pixel,
    // so the caller must pass `Grayscale8`.
    QImage mask(grey.size(), QImage::Format_ARGB32);
    if (mask.isNull())
        return mask;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* source = grey.constScanLine(y);
        QRgb* target = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            target[x] = qRgba(0, 0, 0, source[x]);
    }
    return mask;
}

} // namespace

// Walks the folder recursively. Folders are listed with a trailing "/" so callers can tell them
// apart. Files are kept only when their lower-cased suffix is one of the importer's extensions.
QStringList TMBitmapPhotoMask::installedBitmapMasks() {
    QStringList entries;
    const QString folder = masksFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return entries;
    const QStringList extensions = GraphicsImporter::fileExtensions();
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(info.filePath());
        if (info.isDir())
            entries.append(relative + QLatin1Char('/'));
        else if (extensions.contains(info.suffix().toLower()))
            entries.append(relative);
    }
    // The sort is case-insensitive and stable, so names that differ only in case keep the
    // iteration's order.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

// Returns the first file, skipping folders, in the sorted list, or an empty string when the folder
// is absent or holds no picture.
QString TMBitmapPhotoMask::defaultBitmapMask() {
    for (const QString& entry : installedBitmapMasks())
        if (!entry.endsWith(QLatin1Char('/')))
            return entry;
    return QStringLiteral("");
}

// For example, "a/b.png" is plain, while "a//b.png", "./b.png", "a/../b.png" and "/b.png" are not.
bool TMBitmapPhotoMask::isPlainPatternName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

void TMBitmapPhotoMask::init() {
    TMPhotoMask::init();
    _maskPatternRotation = 0;
    _maskPatternName = defaultBitmapMask();
}

QString TMBitmapPhotoMask::maskControllerClass() const {
    return QStringLiteral("TMBitmapPhotoMaskController");
}

TMPhotoMaskRef TMBitmapPhotoMask::copy() const {
    return std::make_shared<TMBitmapPhotoMask>(*this);
}

void TMBitmapPhotoMask::encodeWithCoder(Archiver& coder) const {
    TMPhotoMask::encodeWithCoder(coder);
    // Rotation is always written as a whole number. The name is left out only when the string is
    // null, so an empty name is still archived.
    QVariantMap own{{QString::fromLatin1(kPatternRotationKey), int(_maskPatternRotation)}};
    if (!_maskPatternName.isNull())
        own.insert(QString::fromLatin1(kPatternNameKey), _maskPatternName);
    coder.encodeObject(own);
}

bool TMBitmapPhotoMask::initWithCoder(Unarchiver& coder) {
    if (!TMPhotoMask::initWithCoder(coder))
        return false;
    // The base's data is read first, matching the order in which `encodeWithCoder` wrote it.
    const QVariantMap own = decodeOwnDictionary(coder);
    const QVariant name = own.value(QString::fromLatin1(kPatternNameKey));
    // A name stored as anything but a string is ignored, leaving the field as it was.
    if (name.metaType() == QMetaType::fromType<QString>())
        _maskPatternName = name.toString();
    if (const std::optional<double> rotation = numberForKey(own, kPatternRotationKey))
        _maskPatternRotation = float(wholeDegrees(*rotation));
    return true;
}

QString TMBitmapPhotoMask::name() const {
    return frameworkString("BITMAP_MASK");
}

void TMBitmapPhotoMask::setMaskPatternName(const QString& name) {
    // Nothing further happens unless `changeValue` reports a change.
    if (!changeValue(_maskPatternName, name, &TMBitmapPhotoMask::setMaskPatternName,
                     kMaskChangeActionKey))
        return;
    // Clearing the flag lets a missing-picture warning appear once for the new name.
    _missingReported = false;
    releaseImages();
    // The caches are released before the install so the next `maskingImage` loads the new picture.
    installImageInDocument(_maskPatternName);
    changeMade();
}

void TMBitmapPhotoMask::setPatternRotation(int degrees) {
    if (float(degrees) == _maskPatternRotation)
        return;
    // The undo step captures the old rotation before it is overwritten.
    registerUndo(
        [old = int(_maskPatternRotation)](TMPhotoMask& self) {
            static_cast<TMBitmapPhotoMask&>(self).setPatternRotation(old);
        },
        kMaskChangeActionKey);
    _maskPatternRotation = float(degrees);
    changeMade();
}

TemplateDocument* TMBitmapPhotoMask::parentTemplateDocument() const {
    TMObject* parent = parentObject();
    // Null when there is no parent or the parent's document is not a `TemplateDocument`.
    return parent ? qobject_cast<TemplateDocument*>(parent->parentDocument()) : nullptr;
}

void TMBitmapPhotoMask::releaseImages() {
    _baseImage = Image();
    _maskingImage = Image();
}

void TMBitmapPhotoMask::installImageInDocument(const QString& name) {
    TemplateDocument* document = parentTemplateDocument();
    if (!document)
        return;
    const QString key = documentImageName(name);
    // A key already holding data or an image is left alone, so a document that carries the mask
    // keeps it even when the file is gone.
    if (!document->getSourceDataWithName(key).isNull() || !document->getImageWithName(key).isNull())
        return;
    const QString path = patternFilePath(name);
    if (path.isEmpty())
        return;
    const std::optional<QByteArray> bytes = GraphicsImporter::readFile(path);
    if (!bytes || bytes->isEmpty())
        return;
    document->addImageSourceDataWithName(Image(), *bytes, key);
    // Dropping the caches makes the next load read the document's copy.
    releaseImages();
}

Image TMBitmapPhotoMask::loadBaseImage() const {
    // The document is consulted first; the masks folder is the fallback for a mask not yet
    // installed.
    if (!isPlainPatternName(_maskPatternName))
        return Image();
    if (TemplateDocument* document = parentTemplateDocument()) {
        Image named = document->getImageWithName(documentImageName(_maskPatternName));
        if (!named.isNull()) {
            // Documents keep their images flipped; the mask is drawn upright
            // as from the file.
            named.setFlipped(false);
            return named;
        }
    }
    const QString path = patternFilePath(_maskPatternName);
    if (path.isEmpty())
        return Image();
    const std::optional<QByteArray> bytes = GraphicsImporter::readFile(path);
    if (!bytes)
        return Image();
    // The bytes are decoded with `PictureReader`; data it cannot read yields a null image.
    const QImage pixels = PictureReader(path, *bytes).read();
    return pixels.isNull() ? Image() : Image(pixels);
}

Image TMBitmapPhotoMask::maskingImage() {
    if (!_maskingImage.isNull())
        return _maskingImage;
    // `_baseImage` is cached even when the derived alpha picture is not, so the file is read at
    // most once per name.
    if (_baseImage.isNull()) {
        _baseImage = loadBaseImage();
        if (_baseImage.isNull())
            return Image();
    }
    const QImage& pixels = _baseImage.pixels();
    // A picture with alpha is used unchanged.
    if (pixels.hasAlphaChannel())
        return _baseImage;
    // A picture that is neither grey nor carries alpha, such as `RGB32`, gives no mask, and the
    // photograph is drawn unmasked.
    if (pixels.format() != QImage::Format_Grayscale8)
        return Image();
    const QImage alpha = alphaFromGrey(pixels);
    if (alpha.isNull())
        return Image();
    _maskingImage = Image(alpha);
    return _maskingImage;
}

void TMBitmapPhotoMask::setParentObject(TMObject* parent) {
    TMPhotoMask::setParentObject(parent);
    // Installing waits for a parent because only then can a document be found.
    if (parent)
        installImageInDocument(_maskPatternName);
}

void TMBitmapPhotoMask::applyMasktoRect(const Rect& r) {
    if (!TMPhotoMaskCanvas::isMaskable(r))
        return;
    Image picture = maskingImage();
    if (picture.isNull()) {
        // Masking with nothing would blank the photograph: it stays unmasked.
        if (!_missingReported) {
            // The flag limits the warning to once per pattern name; `setMaskPatternName` clears
            // it.
            _missingReported = true;
            qWarning().noquote() << QStringLiteral("The mask picture \"%1\" is missing or "
                                                   "unusable; the photograph is drawn unmasked.")
                                        .arg(_maskPatternName);
        }
        return;
    }
    // The float rotation is truncated to whole degrees, so 0.9 counts as 0 and no rotation is
    // done.
    const int degrees = int(_maskPatternRotation);
    if (degrees != 0)
        picture = TMQuadRotateImage(picture, degrees);
    TMPhotoMaskCanvas canvas(r);
    GraphicsContext* context = canvas.context();
    if (!context)
        return;
    // The picture is drawn with `Copy` into a box of the rectangle's size at the canvas origin,
    // replacing whatever the canvas held, before `composite` applies it.
    context->drawImage(picture, Rect(0, 0, r.width(), r.height()), kZeroRect,
                       CompositingOperation::Copy, 1.0f);
    canvas.composite();
}
