/*
 * Wraps one file's PictureReader and draws its picture, or as image 2 the EXIF thumbnail the file
 * embeds, into a caller's 32-bit QImage. Metadata is read once, on first need, through the shared
 * MetadataLibrary, and whether a thumbnail was found decides the image count. placement() maps the
 * current image's natural bounds through the matrix and the destination origin and picks nothing,
 * an aligned decode that is only turned or mirrored afterwards, or a smaller decode painted
 * through a transform. draw() follows that choice: it decodes, colour-matches, erases what stays
 * uncovered, then copies or paints. setGWorld() must come before draw(), and drawBytes() sizes the
 * same placement.
 */
#include "platform/imaging/GraphicsImporter.h"

#include "platform/foundation/FileAccess.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/MetadataLibrary.h"
#include "platform/imaging/PictureReader.h"
#include "platform/imaging/RecycledPixels.h"
#include "platform/imaging/TiffDirectory.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A file is read whole before it is decoded; none larger holds a picture we
// could decode.
constexpr qint64 kMaxFileBytes = DecodeLimit::kCeilingBytes;
// The word that marks image 2 as the embedded thumbnail.
constexpr char kThumbnailMarker[4] = {'n', '=', 't', 'h'};

// A zero or negative side fails, as does any side past kMaxSide.
bool isUsableSize(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= GraphicsImporter::kMaxSide &&
           size.height() <= GraphicsImporter::kMaxSide;
}

// Packs the first four bytes of the format name, high byte first, and pads a shorter name with
// spaces, so "png" becomes 'p','n','g',' ' and an empty name becomes four spaces.
uint32_t codecTypeOf(const QByteArray& format) {
    char code[4] = {' ', ' ', ' ', ' '};
    std::memcpy(code, format.constData(), size_t(std::min<qsizetype>(format.size(), 4)));
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// Any other format is reported as lossless by imageDescription().
bool isLossy(const QByteArray& format) {
    return format == "jpeg" || format == "jpg" || format == "webp";
}

// The size Qt's JPEG reader decodes at before it scales to `scaled`: the
// smallest of libjpeg's scales in eighths that covers it.
QSize jpegDecodedSize(QSize natural, QSize scaled) {
    // The smaller of the two shrink ratios is used, so the decode covers both sides. For 4000 x
    // 3000 into 1200 x 900 the factor is 3.33 and 8 / 3.33 is 2.4, which rounds up to 3 eighths:
    // (4000 * 3 + 7) / 8 gives a 1500 x 1125 decode. Scaling up gives a factor below 1, and the
    // clamp to 8 keeps the natural size.
    const double factor = std::min(double(natural.width()) / scaled.width(),
                                   double(natural.height()) / scaled.height());
    const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
    return QSize(int((qint64(natural.width()) * eighths + 7) / 8),
                 int((qint64(natural.height()) * eighths + 7) / 8));
}

// Zero counts as positive. placement() never passes a zero here, because a zero scale gives an
// empty drawn size and returns before this.
int sign(qreal value) {
    return value < 0 ? -1 : 1;
}

// Copies an opaque picture into the destination at a position, clipped.
void copyOpaque(QImage& destination, const QImage& picture, QPoint at) {
    // The area is in destination pixels, and the source row and column are offset back by `at`.
    const QRect area = QRect(at, picture.size()).intersected(destination.rect());
    if (area.isEmpty())
        return;
    const int count = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(picture.constScanLine(y - at.y())) +
                           (area.left() - at.x());
        auto* to = reinterpret_cast<uint32_t*>(destination.scanLine(y)) + area.left();
        // Forces the top byte to opaque, since an RGB32 picture leaves it undefined.
        for (int x = 0; x < count; ++x)
            to[x] = from[x] | 0xFF000000u;
    }
}

} // namespace

// The three refusals are checked in order: no reader (an empty path gives none), a reader that
// refuses the bytes, then a size isUsableSize rejects.
std::unique_ptr<GraphicsImporter> GraphicsImporter::forFile(const QString& path, QString* refusal) {
    std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
    if (!reader || !reader->isReadable() || !isUsableSize(reader->size())) {
        // With no `refusal` to fill, no message is built.
        if (!refusal)
            return nullptr;
        if (!reader)
            *refusal = QStringLiteral("it has no file");
        else if (!reader->isReadable())
            *refusal = reader->refusal();
        else
            *refusal = QStringLiteral("its picture of %1 x %2 pixels has a side of none or "
                                      "longer than %3, the longest drawn")
                           .arg(reader->size().width())
                           .arg(reader->size().height())
                           .arg(kMaxSide);
        return nullptr;
    }
    return std::unique_ptr<GraphicsImporter>(new GraphicsImporter(std::move(reader)));
}

// An empty path is refused before the file system is touched.
std::optional<QByteArray> GraphicsImporter::readFile(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return FileAccess::readRegularFile(path, kMaxFileBytes);
}

// Unlike forFile(), gives no reason, and empty bytes are refused before any reader is made.
std::unique_ptr<GraphicsImporter> GraphicsImporter::forData(const QString& path, QByteArray bytes) {
    if (bytes.isEmpty())
        return nullptr;
    auto reader = std::make_unique<PictureReader>(path, std::move(bytes));
    if (!reader->isReadable() || !isUsableSize(reader->size()))
        return nullptr;
    return std::unique_ptr<GraphicsImporter>(new GraphicsImporter(std::move(reader)));
}

QStringList GraphicsImporter::fileExtensions() {
    return PictureReader::fileExtensions();
}

GraphicsImporter::GraphicsImporter(std::unique_ptr<PictureReader> reader)
    : _reader(std::move(reader)) {}

const QString& GraphicsImporter::path() const {
    return _reader->name();
}

const QByteArray& GraphicsImporter::metadataBytes() const {
    return _reader->bytes();
}

GraphicsImporter::~GraphicsImporter() = default;

// The flag is set before the library is looked for, so without the module the importer reports no
// profile, no thumbnail and no items, and does not try again. Items are added in EXIF, IPTC, XMP
// order, and an empty one is skipped.
void GraphicsImporter::loadMetadata() {
    if (_metadataLoaded)
        return;
    _metadataLoaded = true;
    const MetadataLibrary* library = MetadataLibrary::shared();
    if (!library)
        return;
    const PictureMetadata metadata = library->read(metadataBytes());
    _profile = metadata.profile;
    _thumbnail = metadata.thumbnail;
    for (const auto& [type, item] :
         {std::pair{kExifItemType, &metadata.exif}, std::pair{kIptcItemType, &metadata.iptc},
          std::pair{kXmpItemType, &metadata.xmp}})
        if (!item->isEmpty())
            _userData.addItem(type, *item);
}

// Loads the metadata if needed, since only it tells whether a thumbnail exists.
int GraphicsImporter::imageCount() {
    loadMetadata();
    return _thumbnail.isEmpty() ? 1 : 2;
}

// Indices start at 1, and 2 is refused when there is no thumbnail.
bool GraphicsImporter::setImageIndex(int index) {
    if (index < 1 || index > imageCount())
        return false;
    _imageIndex = index;
    return true;
}

const PictureReader* GraphicsImporter::currentReader() {
    if (_imageIndex == 1)
        return _reader.get();
    // Built once and kept, so a second call reuses the same reader and does not parse again.
    if (!_thumbnailReader) {
        // A thumbnail that cannot be read is none: the picture stands in for it.
        const QString name = QStringLiteral("%1 (embedded thumbnail)").arg(path());
        // The false keeps judge() from logging the refusal of an unreadable thumbnail.
        _thumbnailReader = std::make_unique<PictureReader>(name, _thumbnail, false);
        // A TIFF's is its second directory, which exiv2 copies without the
        // strips or tiles it does not find in one run: it is read in the file.
        if (!_thumbnailReader->isReadable() && _reader->format() == "tiff")
            if (QByteArray second = TiffDirectory::withSecondDirectoryFirst(metadataBytes());
                !second.isEmpty())
                _thumbnailReader = std::make_unique<PictureReader>(name, std::move(second), false);
    }
    return _thumbnailReader.get();
}

// Rechecks the size here, since the thumbnail's reader was never checked the way forFile() and
// forData() check the picture's.
std::optional<QRect> GraphicsImporter::naturalBounds() {
    const PictureReader* reader = currentReader();
    if (!reader->isReadable() || !isUsableSize(reader->size()))
        return std::nullopt;
    return QRect(QPoint(0, 0), reader->size());
}

bool GraphicsImporter::setBoundsRect(const QRect& bounds) {
    const std::optional<QRect> natural = naturalBounds();
    if (!natural)
        return false;
    // For natural 400 x 300 and bounds (10, 20, 200, 150), this gives a scale of 0.5 on each axis,
    // moved by 10, 20. When the current image cannot be read, the matrix is left as it was.
    _matrix = QTransform(qreal(bounds.width()) / natural->width(), 0, 0,
                         qreal(bounds.height()) / natural->height(), bounds.left(), bounds.top());
    return true;
}

std::optional<QRect> GraphicsImporter::boundsRect() {
    const std::optional<QRect> natural = naturalBounds();
    if (!natural)
        return std::nullopt;
    // toAlignedRect rounds outward, so a fractional result can come back a pixel wider than the
    // rectangle set.
    return _matrix.mapRect(QRectF(*natural)).toAlignedRect();
}

void GraphicsImporter::setGWorld(QImage* pixels, QPoint origin) {
    // Only the pointer is kept, so the image must outlive every later draw().
    _destination = pixels;
    _origin = origin;
}

QImage GraphicsImporter::decode(QSize size, QImage into) {
    const PictureReader* reader = currentReader();
    PictureReader::Request request;
    request.size = size;
    // The decoders scale smoothly from this quality on.
    request.quality = _quality >= kCodecNormalQuality ? 75 : 25;
    request.into = std::move(into);
    request.failure = &_failure;
    // The reader decodes a JPEG at one of libjpeg's scales and then scales that
    // to the size: the first picture goes into recycled memory (the reader
    // reuses a picture of its size and format).
    if (reader->format() == "jpeg" && size != reader->size()) {
        const QSize decoded = jpegDecodedSize(reader->size(), size);
        // The destination memory offered in `into` cannot take a decode of another size, so it is
        // swapped for recycled scratch of the scaled-decode size. If no scratch is made, `into`
        // stays, and draw() then finds the picture elsewhere and copies it.
        if (decoded != size)
            if (QImage scratch = RecycledPixels::make(decoded, reader->pixelFormat());
                !scratch.isNull())
                request.into = std::move(scratch);
    }
    return reader->read(std::move(request));
}

QImage GraphicsImporter::prepareForDrawing(QImage picture) {
    // Every path in draw() after this relies on 32-bit pixels, with or without alpha.
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    picture = std::move(picture).convertToFormat(format);
    matchForDrawing(picture);
    return picture;
}

void GraphicsImporter::matchForDrawing(QImage& picture) {
    // Matching is skipped with no destination profile or with kDontUseColorMatching set.
    if (_destinationProfile.isEmpty() || (_flags & kDontUseColorMatching))
        return;
    QByteArray source = colorProfile();
    // A source profile that isRGBProfile() rejects is replaced by defaultRGBProfile(), and
    // identical profiles skip the pixel pass.
    if (!isRGBProfile(source))
        source = defaultRGBProfile();
    if (source != _destinationProfile)
        matchPixels(picture, source, _destinationProfile);
}

void GraphicsImporter::eraseUnlessCovered(const QImage& picture, QPoint at) {
    if (!_eraseColor)
        return;
    // Only an opaque picture whose placed rectangle contains the whole destination counts as
    // covering it. Callers pass a null picture for Nothing and Resampled, which always erases.
    const bool covered = !picture.isNull() && !picture.hasAlphaChannel() &&
                         QRect(at, picture.size()).contains(_destination->rect());
    if (!covered)
        _destination->fill(*_eraseColor);
}

std::optional<GraphicsImporter::Placement> GraphicsImporter::placement(QSize destination,
                                                                       QPoint origin) {
    const std::optional<QRect> natural = naturalBounds();
    if (!natural)
        return std::nullopt;
    Placement place;
    // The matrix, then the origin taken off, gives destination pixels: with the matrix moving by
    // (100, 50) and the origin at (100, 50), the image lands at (0, 0).
    const QTransform toPixels = _matrix * QTransform::fromTranslate(-origin.x(), -origin.y());
    const QRectF target = toPixels.mapRect(QRectF(*natural));
    // Outside the destination gives a Nothing placement, not nullopt, which is kept for an
    // unreadable image.
    if (!target.intersects(QRectF(QRect(QPoint(0, 0), destination))))
        return place;

    // Straight means only scaling, possibly negative (a mirror). Quarter-turned means only the
    // off-diagonal terms, a 90-degree turn, possibly mirrored.
    const bool straight = toPixels.m12() == 0 && toPixels.m21() == 0;
    const bool quarterTurned = toPixels.m11() == 0 && toPixels.m22() == 0;
    if (straight || quarterTurned) {
        // Scaled while decoding, then turned or mirrored without resampling.
        const QSize drawn(qRound(target.width()), qRound(target.height()));
        if (drawn.isEmpty())
            return place;
        place.kind = Placement::Kind::Aligned;
        // A quarter turn swaps the sides: 4000 x 3000 shown at a tenth, turned, has a 300 x 400
        // target, and it is decoded at 400 x 300 before turning.
        place.decoded = quarterTurned ? drawn.transposed() : drawn;
        // Only signs are kept, so transformed() flips or turns by 90 degrees without scaling. A
        // matrix of (0, -0.1, 0.1, 0) gives (0, -1, 1, 0).
        place.turn = QTransform(
            straight ? sign(toPixels.m11()) : 0, straight ? 0 : sign(toPixels.m12()),
            straight ? 0 : sign(toPixels.m21()), straight ? sign(toPixels.m22()) : 0, 0, 0);
        place.at = QPoint(qRound(target.left()), qRound(target.top()));
        // A picture turned a quarter about its centre into a destination of its
        // turned size, centred in whole pixels, lands half a pixel off it when its
        // sides differ by an odd count: it fills the destination, not all but a
        // row or column of it (a picture of 2 x 1 pixels, none of it).
        if (drawn == destination && std::abs(target.left()) <= 0.5 && std::abs(target.top()) <= 0.5)
            place.at = QPoint(0, 0);
        // Only this case lets draw() decode straight into the destination's memory.
        place.fills = place.turn.isIdentity() && place.at == QPoint(0, 0) && drawn == destination;
        return place;
    }

    // Any other angle: decode no larger than the drawing needs, then resample.
    place.kind = Placement::Kind::Resampled;
    // The square root of the absolute determinant is the mean scale of the two axes, capped at 1
    // so the decode is never larger than natural. For 4000 x 3000 at half size, turned 45 degrees,
    // the determinant is 0.25, so it decodes 2000 x 1500. toPixels then first scales those pixels
    // back up by 2.
    const qreal scale = std::min<qreal>(1, std::sqrt(std::abs(toPixels.determinant())));
    place.decoded = QSize(std::max(1, qRound(natural->width() * scale)),
                          std::max(1, qRound(natural->height() * scale)));
    place.toPixels = QTransform::fromScale(qreal(natural->width()) / place.decoded.width(),
                                           qreal(natural->height()) / place.decoded.height()) *
                     toPixels;
    return place;
}

qint64 GraphicsImporter::drawBytes(QSize destination, QPoint origin) {
    const PictureReader* reader = currentReader();
    const std::optional<Placement> place = placement(destination, origin);
    if (!reader || !place || place->kind == Placement::Kind::Nothing)
        return 0;
    // Passes the destination as the decode target, as draw() does, so readBytes() can take off the
    // memory the destination already holds.
    if (place->fills)
        return reader->readBytes(place->decoded, destination, QImage::Format_RGB32);
    const qint64 bytes = reader->readBytes(place->decoded);
    // Turned or mirrored, the picture is copied.
    return place->turn.isIdentity()
               ? bytes
               : bytes + qint64(place->decoded.width()) * place->decoded.height() * 4;
}

bool GraphicsImporter::draw() {
    // Cleared first, so failure() speaks only of this call.
    _failure.clear();
    // Pixels are read and written as 32-bit words, so any other depth is refused.
    if (!_destination || _destination->isNull() || _destination->depth() != 32)
        return false;
    const std::optional<Placement> place = placement(_destination->size(), _origin);
    if (!place)
        return false;
    switch (place->kind) {
    case Placement::Kind::Nothing:
        // Nothing to draw still erases, and counts as success.
        eraseUnlessCovered(QImage(), QPoint());
        return true;
    case Placement::Kind::Aligned: {
        // A picture filling the whole destination is decoded straight into it when
        // the decoder makes opaque 32-bit pixels, which have the destination's layout;
        // anything else comes back in the decoder's own pixels.
        QImage into;
        if (place->fills)
            into = QImage(_destination->bits(), place->decoded.width(), place->decoded.height(),
                          _destination->bytesPerLine(), QImage::Format_RGB32);
        QImage picture = decode(place->decoded, std::move(into));
        if (picture.isNull())
            return false;
        // The same bits mean the decode landed in place and fills the destination, so only colour
        // matching remains and no erase is needed.
        if (place->fills && picture.constBits() == _destination->constBits()) {
            matchForDrawing(picture);
            return true;
        }
        picture = prepareForDrawing(std::move(picture));
        if (!place->turn.isIdentity())
            picture = picture.transformed(place->turn);
        eraseUnlessCovered(picture, place->at);
        // Opaque pixels are copied. Pixels with alpha are composited over what is there with
        // QPainter's default source-over.
        if (!picture.hasAlphaChannel()) {
            copyOpaque(*_destination, picture, place->at);
        } else {
            QPainter painter(_destination);
            painter.drawImage(place->at, picture);
        }
        return true;
    }
    case Placement::Kind::Resampled: {
        QImage picture = decode(place->decoded);
        if (picture.isNull())
            return false;
        picture = prepareForDrawing(std::move(picture));
        // A resampled picture may leave corners or blended edges, so it always erases.
        eraseUnlessCovered(QImage(), QPoint());
        QPainter painter(_destination);
        // Smooth filtering only at normal quality and above.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, _quality >= kCodecNormalQuality);
        painter.setTransform(place->toPixels);
        painter.drawImage(QPoint(0, 0), picture);
        return true;
    }
    }
    // Reached only by a Kind outside the three cases.
    return false;
}

// Always the file's own profile, even when the thumbnail is current.
QByteArray GraphicsImporter::colorProfile() {
    loadMetadata();
    return _profile;
}

std::optional<UserData> GraphicsImporter::metaData() {
    loadMetadata();
    // Image 2 gets only the marker item, never the file's EXIF, IPTC or XMP.
    if (_imageIndex == 1)
        return _userData;
    UserData thumbnail;
    thumbnail.addItem(kThumbnailItemType, QByteArray(kThumbnailMarker, sizeof kThumbnailMarker));
    return thumbnail;
}

std::optional<GraphicsImporter::ImageDescription> GraphicsImporter::imageDescription() {
    const std::optional<QRect> natural = naturalBounds();
    if (!natural)
        return std::nullopt;
    const QByteArray& format = currentReader()->format();
    // For "jpeg", the code packs 'j','p','e','g' with normal quality. For "png", it packs "png "
    // with lossless quality.
    return ImageDescription{codecTypeOf(format),
                            isLossy(format) ? kCodecNormalQuality : kCodecLosslessQuality,
                            natural->size()};
}

std::optional<QString> GraphicsImporter::componentName() {
    // Always the main reader's format, upper-cased ("png" gives "PNG"), whatever image is current.
    return QString::fromLatin1(_reader->format()).toUpper();
}
