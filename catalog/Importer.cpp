#include "catalog/Importer.h"

#include "catalog/PixelAdjustments.h"
#include "platform/foundation/FileTypeCode.h"
#include "platform/foundation/HostServices.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/PictureReader.h"
#include "platform/imaging/RecycledPixels.h"
#include "utilities/GeometryUtilities.h"
#include "utilities/OffscreenUtilities.h"

#include <QFileInfo>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// From this system version on, the importer matches colours while it draws.
constexpr uint32_t kLastSystemWithoutImporterMatching = 0x102F;
constexpr int kMaxSide = GraphicsImporter::kMaxSide;
// What a decode leaves uncovered shows this, as in a new world (UTCreateGWorld).
constexpr QRgb kWorldBackground = 0xFFFFFFFF;
// Worlds larger than this are refused rather than risk exhausting memory.
constexpr qint64 kMaxWorldBytes = qint64(1) << 30;

// The last decoded world and what it was decoded for. A hit must give the same
// picture as a new decode, so the colour-matching flag is part of the key and
// the profile the pixels are in is kept with them; for a colour-matched world
// that is the display profile it was matched to, which the user may change.
struct CachedWorld {
    GWorldPtr world;
    QString path;
    Size requested;
    float rotation = 0;
    bool colorMatched = false;
    Size natural;
    QByteArray profile;
};

// Guards the cached world, never a decode: pages on
// every core decode side by side, each with an importer of its own.
std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by the cache lock.
CachedWorld& cachedWorld() {
    static CachedWorld cache;
    return cache;
}

QDRect qdRect(const QRect& r) {
    return {int16_t(r.top()), int16_t(r.left()), int16_t(r.bottom() + 1), int16_t(r.right() + 1)};
}

QRect qRect(const QDRect& r) {
    return {r.left, r.top, r.width(), r.height()};
}

// The rectangle of the requested size (the natural one for the zero size),
// centred on the natural bounds; nothing when the size is no usable rectangle.
// A side shorter than a pixel takes one: a picture a pixel high scaled down to
// a thumbnail is a line, not nothing.
std::optional<QDRect> destinationRect(Size requested, const QDRect& natural) {
    if (requested == kZeroSize)
        return natural;
    if (!(requested.width > 0 && requested.height > 0))
        return std::nullopt;
    const float width = std::max(1.0f, std::trunc(requested.width));
    const float height = std::max(1.0f, std::trunc(requested.height));
    if (!(width <= kMaxSide && height <= kMaxSide))
        return std::nullopt;
    QDRect rect{0, 0, int16_t(height), int16_t(width)};
    UT_CenterQDRectInRect(rect, natural);
    return rect;
}

// A landscape picture asked for in portrait or the other way round.
bool orientationsDiffer(const QDRect& natural, const QDRect& destination) {
    const float n = UT_QDRectAspectRatio(natural);
    const float d = UT_QDRectAspectRatio(destination);
    return (n > 1 && d < 1) || (!(n > 1) && d > 1);
}

void exchangeSides(QDRect& rect, const QDRect& natural) {
    rect = QDRect{0, 0, int16_t(rect.width()), int16_t(rect.height())};
    UT_CenterQDRectInRect(rect, natural);
}

bool tooLarge(const QDRect& bounds) {
    return qint64(bounds.width()) * bounds.height() * 4 > kMaxWorldBytes;
}

// A world's pixels, opaque as every world is, as opaque 32-bit RGB, which
// draws without a conversion. They stay shared with the world, read-only:
// whoever writes to the answer writes to a copy.
QImage opaqueView(const QImage& pixels) {
    auto* held = new QImage(pixels);
    QImage view(
        held->constBits(), held->width(), held->height(), held->bytesPerLine(),
        QImage::Format_RGB32, [](void* image) { delete static_cast<QImage*>(image); }, held);
    if (view.isNull())
        delete held;
    return view;
}

// The cached world, for a decode into a world of the bounds, when nobody else
// holds it and it has that size, which empties the cache; its memory is had
// already. Null otherwise.
GWorldPtr takeCachedWorld(const QDRect& bounds) {
    std::lock_guard lock(cacheLock());
    CachedWorld& cache = cachedWorld();
    if (!cache.world || cache.world.use_count() != 1 ||
        cache.world->bounds().width() != bounds.width() ||
        cache.world->bounds().height() != bounds.height() || !cache.world->pixels().isDetached())
        return nullptr;
    QImage pixels = std::move(cache.world->pixels());
    cache = CachedWorld();
    return GWorld::adopt(bounds, std::move(pixels));
}

// The mirror that sets a photo's stored pixels the right way round before
// its turn, as its file's EXIF orientation asks, about the centre of the
// rectangle they are drawn into, which it keeps in place. With the entry's
// first turn (Header::uprightRotation) it stands the photo upright: 2 and 4
// are mirrored left to right, and 5 and 7, which then take a quarter turn,
// top to bottom.
QTransform uprightMirror(int orientation, const QDRect& drawn) {
    qreal x = 1;
    qreal y = 1;
    switch (orientation) {
    case 2:
    case 4:
        x = -1;
        break;
    case 5:
    case 7:
        y = -1;
        break;
    default:
        return {};
    }
    QTransform mirror;
    const QPointF centre = QRectF(qRect(drawn)).center();
    mirror.translate(centre.x(), centre.y());
    mirror.scale(x, y);
    mirror.translate(-centre.x(), -centre.y());
    return mirror;
}

float uprightRotation(int orientation) {
    switch (orientation) {
    case 3:
    case 4:
        return 180.0f;
    case 5:
    case 6:
        return 90.0f;
    case 7:
    case 8:
        return -90.0f;
    default:
        return 0.0f;
    }
}

// The header of the picture `name` names, as the reader's door told it.
Importer::Header headerOf(const QString& name, const PictureReader::Header& told) {
    Importer::Header header;
    const QSize size = told.size;
    if (!told.refusal.isEmpty())
        header.refusal = told.refusal;
    else if (size.width() > kMaxSide || size.height() > kMaxSide)
        header.refusal = QStringLiteral("its picture of %1 x %2 pixels has a side longer than "
                                        "%3, the longest drawn")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(kMaxSide);
    else
        header.pixelSize = Size{float(size.width()), float(size.height())};
    if (told.refusal.isEmpty() && !header.refusal.isEmpty())
        PictureReader::logRefusal(name, header.refusal);
    header.uprightRotation = uprightRotation(told.orientation);
    return header;
}

bool hasThumbnailMarker(const QByteArray& item) {
    for (qsizetype at = 0; at + 4 <= item.size(); at += 4) {
        if (item.mid(at, 4) == QByteArrayLiteral("n=th"))
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<Importer> Importer::initWithFile(const QString& path, QString* refusal) {
    std::unique_ptr<GraphicsImporter> importer = GraphicsImporter::forFile(path, refusal);
    if (!importer)
        return nullptr;
    return std::unique_ptr<Importer>(new Importer(std::move(importer), path));
}

Importer::Importer(std::unique_ptr<GraphicsImporter> importer, QString path)
    : _gi(std::move(importer)), _renderQuality(GraphicsImporter::kCodecLosslessQuality),
      _filePath(std::move(path)) {}

Importer::~Importer() = default;

QStringList Importer::validExtensions() {
    QStringList types = GraphicsImporter::fileExtensions();
    for (const QString& code : PictureReader::typeCodes())
        types.append(FileTypeCode::typeCodeText(code));
    return types;
}

void Importer::flushCachedGWorld(const QString& path) {
    std::lock_guard lock(cacheLock());
    if (cachedWorld().world && cachedWorld().path == path)
        cachedWorld() = CachedWorld();
}

bool Importer::isGWorldCached(const QString& path) {
    std::lock_guard lock(cacheLock());
    return cachedWorld().world && cachedWorld().path == path;
}

Size Importer::size() {
    {
        std::lock_guard lock(cacheLock());
        const CachedWorld& cache = cachedWorld();
        if (cache.world && cache.natural != kZeroSize && cache.path == _filePath)
            return cache.natural;
    }
    const std::optional<QRect> natural = _gi->naturalBounds();
    if (!natural)
        return kZeroSize;
    _naturalBounds = Size{float(natural->width()), float(natural->height())};
    return _naturalBounds;
}

Importer::Header Importer::headerOfFile(const QString& path, FileAccess::Seen seen) {
    const std::optional<PictureReader::Header> told = PictureReader::headerOfFile(path, seen);
    return told ? headerOf(path, *told) : Header();
}

Importer::Header Importer::headerOfBytes(const QString& name, const QByteArray& bytes) {
    const PictureReader reader(name, bytes);
    return headerOf(name, {reader.refusal(), reader.size(), ExifOrientation::ofBytes(bytes)});
}

int Importer::exifOrientation() {
    if (!_exifOrientation)
        _exifOrientation = ExifOrientation::ofBytes(_gi->metadataBytes());
    return *_exifOrientation;
}

GWorldPtr Importer::decodeWorld(Size requested, const QByteArray& display, QByteArray& profile,
                                Size& natural) {
    const std::optional<QRect> bounds = _gi->naturalBounds();
    if (!bounds)
        return nullptr;
    const QDRect n = qdRect(*bounds);
    natural = Size{float(n.width()), float(n.height())};
    std::optional<QDRect> d = destinationRect(requested, n);
    if (!d)
        return nullptr;
    const QDRect worldBounds = *d;
    if (tooLarge(worldBounds))
        return nullptr;
    _gi->setEraseColor(kWorldBackground);

    const bool importerMatches = host().osSystemVersion() > kLastSystemWithoutImporterMatching;
    if (importerMatches) {
        if (_useColorSync)
            _gi->setDestinationColorProfile(display);
        else
            _gi->setFlags(GraphicsImporter::kDontUseColorMatching);
    }

    // The world keeps the requested size; a quarter turn below brings the
    // exchanged bounds onto it.
    _gi->setMatrix(QTransform());
    if (*d != n && orientationsDiffer(n, *d))
        exchangeSides(*d, n);
    if (!_gi->setBoundsRect(qRect(*d)))
        return nullptr;
    _gi->setMatrix(_gi->matrix() * uprightMirror(exifOrientation(), *d));
    if (_rotationAngle != 0) {
        QTransform turn;
        turn.translate(n.width() / 2.0, n.height() / 2.0);
        turn.rotate(_rotationAngle);
        turn.translate(-n.width() / 2.0, -n.height() / 2.0);
        _gi->setMatrix(_gi->matrix() * turn);
    }

    _gi->setQuality(_renderQuality);
    profile = _gi->colorProfile();
    // A profile of another colour space does not describe the RGB pixels drawn.
    if (!isRGBProfile(profile))
        profile.clear();

    // On a job's thread a new world and the decode drawn into it wait together
    // for room in its memory budget: a page holding its world while it waits
    // for its decode's room takes the room of a page that could go on.
    GWorldPtr world = takeCachedWorld(worldBounds);
    const QSize size(worldBounds.width(), worldBounds.height());
    const QPoint origin(worldBounds.left, worldBounds.top);
    const RecycledPixels::Budget::Reservation room(
        RecycledPixels::Budget::workingOnItem()
            ? (world ? 0 : qint64(size.width()) * size.height() * 4) + _gi->drawBytes(size, origin)
            : 0);
    if (!world)
        world = GWorld::make(worldBounds, QImage::Format_ARGB32);
    if (!world)
        return nullptr;
    _gi->setGWorld(&world->pixels(), origin);
    if (!_gi->draw())
        return nullptr;

    if (_useColorSync) {
        if (!importerMatches)
            matchPixels(world->pixels(), profile.isEmpty() ? defaultRGBProfile() : profile,
                        display);
        // The pixels are in display space now.
        profile = display;
    }
    return world;
}

Image Importer::getImageWithSize(Size requested) {
    return noteFailure(imageWithSize(requested));
}

Image Importer::noteFailure(Image picture) {
    _failure = picture.isNull() ? _gi->failure() : QString();
    return picture;
}

Image Importer::imageWithSize(Size requested) {
    _hadColorSync = false;
    // Read once per request, so that the decode and the cache see the same one.
    const QByteArray display = _useColorSync ? defaultDisplayProfile() : QByteArray();
    GWorldPtr world;
    QByteArray profile;
    Size natural;
    {
        std::lock_guard lock(cacheLock());
        const CachedWorld& cache = cachedWorld();
        if (cache.world && cache.path == _filePath && cache.requested == requested &&
            cache.rotation == _rotationAngle && cache.colorMatched == _useColorSync &&
            (!_useColorSync || cache.profile == display)) {
            world = cache.world;
            profile = cache.profile;
        }
    }
    const bool decoded = !world;
    if (decoded) {
        world = decodeWorld(requested, display, profile, natural);
        if (!world)
            return {};
    }

    QImage bitmap;
    if (_redEyeArray.isEmpty() && world->pixels().depth() == 32 &&
        PixelAdjustmentsChangeNothing(_sharpness, _contrast, _saturation, _brightness)) {
        // The decoded pixels themselves: copying them would change nothing.
        bitmap = opaqueView(world->pixels());
        if (bitmap.isNull())
            return {};
    } else {
        if (!ApplyPixelAdjustmentsInto(world->pixels(), bitmap, _sharpness, _contrast, _saturation,
                                       _brightness))
            return {};
        if (!_redEyeArray.isEmpty())
            applyRedEyeToBitmap(bitmap);
    }
    Image picture(std::move(bitmap));
    if (!profile.isEmpty()) {
        picture.setIccProfile(profile);
        _hadColorSync = true;
    }

    // A job's world goes back to its budget with its page, for the next page:
    // kept here, beyond its budget, it would stand beside the next page's
    // world as that waits for room, and outlive the job.
    if (decoded && !RecycledPixels::Budget::workingOnItem()) {
        std::lock_guard lock(cacheLock());
        cachedWorld() = CachedWorld{world,         _filePath, requested, _rotationAngle,
                                    _useColorSync, natural,   profile};
    }
    return picture;
}

Image Importer::drawThumbnail(Size requested) {
    const std::optional<QRect> bounds = _gi->naturalBounds();
    if (!bounds)
        return {};
    const QDRect n = qdRect(*bounds);
    std::optional<QDRect> d = destinationRect(requested, n);
    if (!d)
        return {};
    if (*d != n && orientationsDiffer(n, *d))
        exchangeSides(*d, n);
    if (tooLarge(*d))
        return {};
    GWorldPtr world = GWorld::make(*d, QImage::Format_ARGB32);
    if (!world)
        return {};
    _gi->setEraseColor(kWorldBackground);

    _gi->setMatrix(QTransform());
    if (!_gi->setBoundsRect(qRect(*d)))
        return {};
    _gi->setMatrix(_gi->matrix() * uprightMirror(exifOrientation(), *d));
    _gi->setQuality(_renderQuality);
    _gi->setGWorld(&world->pixels(), QPoint(world->bounds().left, world->bounds().top));
    if (!_gi->draw())
        return {};
    if (_rotationAngle != 0) {
        GWorldPtr turned;
        UTRotateGWorld(world, turned, int(_rotationAngle));
        if (!turned)
            return {};
        world = std::move(turned);
    }
    QImage bitmap = ApplyPixelAdjustments(world->pixels(), 0, 1.0f, 1.0f, 1.0f);
    if (bitmap.isNull())
        return {};
    return Image(std::move(bitmap));
}

Image Importer::getThumbnailWithSize(Size requested) {
    const int index = _gi->imageIndex();
    if (HasEmbeddedThumbnail(*_gi))
        _gi->setImageIndex(2);
    Image picture = drawThumbnail(requested);
    _gi->setImageIndex(index);
    return noteFailure(std::move(picture));
}

QByteArray Importer::getMetaData() {
    const std::optional<UserData> metadata = _gi->metaData();
    if (!metadata)
        return {};
    return metadata->flatten();
}

QVariantMap Importer::getComponentInfo() {
    QVariantMap info;
    const std::optional<QString> name = _gi->componentName();
    if (!name)
        return info;
    info[kComponentNameKey] = *name;
    if (const auto description = _gi->imageDescription()) {
        info[kCodecTypeKey] = int(description->codecType);
        info[kSpatialQualityKey] = int(description->spatialQuality);
    }
    info[kHadColorSyncKey] = _hadColorSync;
    info[kHadThumbnailKey] = HasEmbeddedThumbnail(*_gi);
    info[kFileTypeKey] = int(_fileType);
    info[kExtensionKey] = QFileInfo(_filePath).suffix().toLower();
    return info;
}

void Importer::applyRedEyeToBitmap(QImage& bitmap) const {
    ApplyRedEyeCorrection(bitmap, _redEyeArray);
}

bool HasEmbeddedThumbnail(GraphicsImporter& importer) {
    const int index = importer.imageIndex();
    bool found = false;
    if (importer.setImageIndex(2)) {
        const std::optional<UserData> metadata = importer.metaData();
        const std::optional<QByteArray> item =
            metadata ? metadata->item(GraphicsImporter::kThumbnailItemType) : std::nullopt;
        if (item && hasThumbnailMarker(*item)) {
            const std::optional<QRect> bounds = importer.naturalBounds();
            found = bounds && bounds->width() != 0 && bounds->height() != 0;
        }
    }
    importer.setImageIndex(index);
    return found;
}
