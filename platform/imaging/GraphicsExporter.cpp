/*
 * Turns a picture into the bytes of an image file and puts those bytes on disk. The format is one
 * of four fixed entries, kept only when Qt has a writer for it. `open` ties an exporter to one
 * entry of the static list. `encodeImage` runs Qt's writer, then hands the result to the metadata
 * library for the profile, EXIF items and thumbnail. A PNG profile chunk with no name is renamed
 * after that. `exportImage` passes the bytes to `writeFile`, which writes a hidden temporary file
 * in the held folder, renames it over the target and then syncs the folder. System error numbers
 * become the class's Error values in `errorForSystemError`.
 */
#include "platform/imaging/GraphicsExporter.h"

#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/LeftoverFiles.h"
#include "platform/foundation/PropertyList.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/MetadataLibrary.h"
#include "platform/ui/ModalAlert.h"

#include <QBuffer>
#include <QColorSpace>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

// One entry of the list below. `writerFormat` is the name Qt's writer knows the format by.
// `fileType` and `extension` are four-character codes. `hasSettings` is true only for JPEG and
// TIFF, the two formats `requestSettings` builds a dialog for.
struct GraphicsExporter::Format {
    QString name;
    QByteArray writerFormat;
    uint32_t fileType;
    uint32_t extension;
    bool hasSettings;
    // Whether exiv2 can add a profile and metadata to such files.
    bool holdsMetadata;
};

namespace {

using Format = GraphicsExporter::Format;

// Built once and never changed, so the `_format` reference each exporter keeps stays valid for the
// life of the program. Its order is the order `formatNames` reports.
const std::vector<Format>& allFormats() {
    static const std::vector<Format> formats = {
        {QStringLiteral("JPEG"), "jpeg", fourCharCode("JPEG"), fourCharCode("jpg "), true, true},
        {QStringLiteral("PNG"), "png", fourCharCode("PNGf"), fourCharCode("png "), false, true},
        {QStringLiteral("TIFF"), "tiff", fourCharCode("TIFF"), fourCharCode("tif "), true, true},
        {QStringLiteral("BMP"), "bmp", fourCharCode("BMPf"), fourCharCode("bmp "), false, false},
    };
    return formats;
}

// A format counts only when a Qt image plugin that writes it is loaded, so the list can be shorter
// on a system without, for example, the TIFF plugin.
bool isInstalled(const Format& format) {
    return QImageWriter::supportedImageFormats().contains(format.writerFormat);
}

// Keys of the settings bytes.
const QString kFormatKey = QStringLiteral("Format");
const QString kQualityKey = QStringLiteral("Quality");
const QString kCompressionKey = QStringLiteral("Compression");

// TIFF compressions as Qt's writer numbers them.
constexpr int kTiffNoCompression = 0;
// Matches the `_tiffCompression` default of 1 in the class, so a new TIFF exporter writes LZW.
constexpr int kTiffLZWCompression = 1;

// The EXIF thumbnail is a small JPEG of its own; this quality keeps it well under
// the 64 KB that one JPEG segment can hold, whatever the picture.
constexpr int kThumbnailQuality = 75;

// The codec's minimum quality: still a picture, if a poor one.
constexpr int kLowestJpegQuality = 10;

// Translations are looked up under the "GraphicsExporter" context, whatever class calls this.
QString tr(const char* text) {
    return QCoreApplication::translate("GraphicsExporter", text);
}

// Writes the bytes into a new file beside the target and renames it over the
// target once all of them are on disk. A link at the path is followed, so that
// the file it names is the one replaced.
int writeReplacing(const QString& path, const QByteArray& bytes) {
    QFileInfo target(path);
    // A link is followed only while what it names exists. A dangling link stays as the target and
    // is itself replaced by the new file.
    if (target.isSymLink() && target.exists())
        target = QFileInfo(target.canonicalFilePath());
    // When the folder cannot be opened, `writeFileIn` reports its open error, so no separate check
    // is needed here.
    const HeldFolder folder(target.absolutePath());
    if (const int error = GraphicsExporter::writeFileIn(folder, target.fileName(), bytes))
        return error;
    // And the name lasts too.
    if (const int unsynced = folder.sync())
        return GraphicsExporter::errorForSystemError(unsynced);
    return GraphicsExporter::NoError;
}

// Scales down only when the picture is wider or taller than the maximum, keeping its proportions:
// 4000 x 3000 into 160 x 160 gives 160 x 120. A smaller picture keeps its own size. The colour
// space is cleared so the thumbnail carries none of its own.
QImage thumbnailPixels(const QImage& pixels, QSize maximum, QImage::Format format) {
    QImage thumbnail = pixels;
    if (pixels.width() > maximum.width() || pixels.height() > maximum.height())
        thumbnail = pixels.scaled(maximum, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (thumbnail.isNull())
        return {};
    thumbnail = thumbnail.convertToFormat(format);
    thumbnail.setColorSpace(QColorSpace());
    return thumbnail;
}

// Empty when scaling or writing fails; `addMetadata` turns that empty result into a CodecError.
QByteArray jpegThumbnail(const QImage& pixels, QSize maximum) {
    const QImage thumbnail = thumbnailPixels(pixels, maximum, QImage::Format_RGB32);
    if (thumbnail.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kThumbnailQuality);
    return writer.write(thumbnail) ? bytes : QByteArray();
}

// exiv2 0.27 writes the profile of a PNG file that had none in a chunk whose name
// is empty, which PNG readers reject (and so drop the profile); the chunk gets
// the name PNG writers commonly give it.
QByteArray namePngProfileChunk(QByteArray png) {
    static const QByteArray kName = QByteArrayLiteral("ICC profile");
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data, then a 4-byte CRC, so 12
    // bytes surround the data.
    qsizetype at = 8; // after the signature
    while (at + 12 <= png.size()) {
        const auto* header = reinterpret_cast<const uchar*>(png.constData() + at);
        const qsizetype length = qsizetype(header[0]) << 24 | qsizetype(header[1]) << 16 |
                                 qsizetype(header[2]) << 8 | qsizetype(header[3]);
        // A chunk that claims to run past the end stops the walk, and the bytes come back
        // unchanged.
        if (length > png.size() - at - 12)
            break;
        if (png.mid(at + 4, 4) == "iCCP") {
            // The data of an iCCP chunk begins with the profile's name and its terminating zero.
            // Only a chunk whose first byte is that zero (an empty name) is rewritten. A named or
            // empty chunk is left as it is.
            if (length == 0 || png.at(at + 8) != '\0')
                break;
            // The name goes before the existing zero, so the data becomes the name, the zero, then
            // the compression byte and the profile, 11 bytes longer than before.
            QByteArray body = kName + png.mid(at + 8, length);
            const uint32_t newLength = uint32_t(body.size());
            QByteArray chunk;
            for (int shift = 24; shift >= 0; shift -= 8)
                chunk.append(char((newLength >> shift) & 0xFF));
            chunk.append("iCCP").append(body);
            // The CRC covers the type and the data but not the length, which is why it starts 4
            // bytes in.
            const uLong crc =
                crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                      uInt(chunk.size() - 4));
            for (int shift = 24; shift >= 0; shift -= 8)
                chunk.append(char((crc >> shift) & 0xFF));
            // The old chunk is replaced whole, framing included. Only the first iCCP chunk is
            // looked at.
            png.replace(at, length + 12, chunk);
            break;
        }
        at += length + 12;
    }
    return png;
}

} // namespace

int qtQualityForCodecQuality(int codecQuality) {
    // The JPEG qualities people choose for low, normal, high and best; a linear
    // map from the codec's range gave low a quality of 1, which bands and fringes.
    static constexpr std::pair<int, int> kPoints[] = {
        {0, kLowestJpegQuality},
        {GraphicsExporter::kCodecLowQuality, 40},
        {GraphicsExporter::kCodecNormalQuality, 75},
        {GraphicsExporter::kCodecHighQuality, 90},
        {GraphicsExporter::kCodecLosslessQuality, 100},
    };
    // Out-of-range input is pinned to the ends: -5 gives 10, and 2000 gives 100.
    const int codec = std::clamp(codecQuality, 0, GraphicsExporter::kCodecLosslessQuality);
    for (size_t i = 1; i < std::size(kPoints); ++i) {
        const auto [fromCodec, fromJpeg] = kPoints[i - 1];
        const auto [toCodec, toJpeg] = kPoints[i];
        // Interpolates within the first segment whose upper end reaches `codec`, rounding to
        // nearest by adding half the span. For 384: 40 + (128 × 35 + 128) / 256 = 40 + 18 = 58.
        if (codec <= toCodec) {
            const int span = toCodec - fromCodec;
            return fromJpeg + ((codec - fromCodec) * (toJpeg - fromJpeg) + span / 2) / span;
        }
    }
    // The clamp keeps `codec` at or below the last point, so the loop has already returned by the
    // time control gets here.
    return 100;
}

QStringList GraphicsExporter::formatNames() {
    QStringList names;
    for (const Format& format : allFormats())
        if (isInstalled(format))
            names.append(format.name);
    return names;
}

// The name must match exactly. `new` is used because the constructor is private.
std::unique_ptr<GraphicsExporter> GraphicsExporter::open(const QString& formatName) {
    for (const Format& format : allFormats())
        if (format.name == formatName && isInstalled(format))
            return std::unique_ptr<GraphicsExporter>(new GraphicsExporter(format));
    return nullptr;
}

GraphicsExporter::GraphicsExporter(const Format& format) : _format(format) {}

GraphicsExporter::~GraphicsExporter() = default;

const QString& GraphicsExporter::name() const {
    return _format.name;
}

uint32_t GraphicsExporter::defaultFileType() const {
    return _format.fileType;
}

uint32_t GraphicsExporter::defaultFileNameExtension() const {
    return _format.extension;
}

bool GraphicsExporter::canRequestSettings() const {
    return _format.hasSettings;
}

// JPEG adds its codec quality and TIFF its compression. PNG and BMP settings hold the format's
// name alone.
QByteArray GraphicsExporter::settingsAsBytes() const {
    QVariantMap settings{{kFormatKey, _format.name}};
    if (_format.writerFormat == "jpeg")
        settings.insert(kQualityKey, _quality);
    else if (_format.writerFormat == "tiff")
        settings.insert(kCompressionKey, _tiffCompression);
    return PropertyList::toXml(settings);
}

// Every value is checked before any is stored, so a refusal leaves the settings as they were. For
// PNG and BMP, any map that names the format is accepted.
int GraphicsExporter::setSettingsFromBytes(const QByteArray& bytes) {
    const QVariant value = PropertyList::fromXml(bytes);
    if (value.typeId() != QMetaType::QVariantMap)
        return ParamError;
    const QVariantMap settings = value.toMap();
    if (settings.value(kFormatKey).toString() != _format.name)
        return ParamError;
    if (_format.writerFormat == "jpeg") {
        const QVariant quality = settings.value(kQualityKey);
        if (!quality.canConvert<int>() || quality.toInt() < 0 ||
            quality.toInt() > kCodecLosslessQuality)
            return ParamError;
        _quality = quality.toInt();
    } else if (_format.writerFormat == "tiff") {
        const QVariant compression = settings.value(kCompressionKey);
        if (!compression.canConvert<int>() || (compression.toInt() != kTiffNoCompression &&
                                               compression.toInt() != kTiffLZWCompression))
            return ParamError;
        _tiffCompression = compression.toInt();
    }
    return NoError;
}

int GraphicsExporter::requestSettings(QWidget* parent) {
    if (!_format.hasSettings)
        return ParamError;
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("%1 Options").arg(_format.name));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QSlider* quality = nullptr;
    QComboBox* compression = nullptr;
    if (_format.writerFormat == "jpeg") {
        quality = new QSlider(Qt::Horizontal, &dialog);
        quality->setObjectName(QStringLiteral("quality"));
        // The slider starts at low (256). A stored quality below that is shown, and saved on OK,
        // as 256.
        quality->setRange(kCodecLowQuality, kCodecLosslessQuality);
        // A step of 32 with ticks and pages of 256 puts a tick at each of the four named
        // qualities.
        quality->setSingleStep(kCodecLowQuality / 8);
        quality->setPageStep(kCodecLowQuality);
        quality->setTickInterval(kCodecLowQuality);
        quality->setTickPosition(QSlider::TicksBelow);
        quality->setValue(std::max(_quality, kCodecLowQuality));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Low"), &dialog));
        row->addWidget(quality, 1);
        row->addWidget(new QLabel(tr("Best"), &dialog));
        form->addRow(tr("Quality:"), row);
    } else {
        compression = new QComboBox(&dialog);
        compression->setObjectName(QStringLiteral("compression"));
        compression->addItem(tr("None"), kTiffNoCompression);
        compression->addItem(tr("LZW"), kTiffLZWCompression);
        // The stored compression is always 0 or 1, so `findData` finds it.
        compression->setCurrentIndex(compression->findData(_tiffCompression));
        form->addRow(tr("Compression:"), compression);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // The widgets are read only after OK, so Cancel leaves both settings untouched.
    if (ModalAlert::runDialog(dialog) != QDialog::Accepted)
        return UserCanceledError;
    if (quality)
        _quality = quality->value();
    if (compression)
        _tiffCompression = compression->currentData().toInt();
    return NoError;
}

QByteArray GraphicsExporter::encode(const QImage& pixels, int& error) const {
    QImage picture = pixels;
    // The profile goes in as the caller's bytes, not as Qt's reading of them.
    picture.setColorSpace(QColorSpace());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, _format.writerFormat);
    // An override of 0 or above set by `setCompressionQuality` wins over the dialog's quality.
    if (_format.writerFormat == "jpeg")
        writer.setQuality(
            qtQualityForCodecQuality(_compressionQuality >= 0 ? _compressionQuality : _quality));
    else if (_format.writerFormat == "tiff")
        writer.setCompression(_tiffCompression);
    // A writer failure is the only error this method sets.
    if (!writer.write(picture)) {
        error = CodecError;
        return {};
    }
    return bytes;
}

QByteArray GraphicsExporter::addMetadata(const QByteArray& encoded, const QImage& pixels,
                                         const QString& name, int& error) const {
    // Metadata is no part of the picture: what cannot go along is left out of
    // the file, and the log names the file and what was left out.
    const auto leaveOut = [&](const QStringList& items) {
        // The log uses the picture's name when one was given, and otherwise its size, for example
        // "a picture of 640 x 480 pixels".
        const QString picture = name.isEmpty() ? QStringLiteral("a picture of %1 x %2 pixels")
                                                     .arg(pixels.width())
                                                     .arg(pixels.height())
                                               : name;
        qWarning("%s: metadata left out: %s", qPrintable(picture),
                 qPrintable(items.join(QStringLiteral("; "))));
    };
    const MetadataLibrary* library = MetadataLibrary::shared();
    // Without the library the file keeps its pixels and loses its metadata, and no error is
    // reported.
    if (!library) {
        leaveOut({QStringLiteral("all of it, as the metadata module cannot be loaded")});
        return encoded;
    }
    MetadataToWrite metadata;
    metadata.exifEnabled = _exifEnabled;
    metadata.profile = _profile;
    if (_exifEnabled) {
        if (_metaData) {
            metadata.exif = _metaData->item(GraphicsImporter::kExifItemType);
            metadata.iptc = _metaData->item(GraphicsImporter::kIptcItemType);
            metadata.xmp = _metaData->item(GraphicsImporter::kXmpItemType);
        }
        metadata.pixelSize = pixels.size();
        // A TIFF gets the thumbnail as raw RGB888 pixels and the other formats as JPEG bytes.
        // Unlike metadata left out, a failed thumbnail fails the whole export.
        if (!_thumbnailSize.isEmpty() && _format.writerFormat == "tiff") {
            metadata.tiffThumbnail = thumbnailPixels(pixels, _thumbnailSize, QImage::Format_RGB888);
            if (metadata.tiffThumbnail.isNull()) {
                error = CodecError;
                return {};
            }
        } else if (!_thumbnailSize.isEmpty()) {
            metadata.jpegThumbnail = jpegThumbnail(pixels, _thumbnailSize);
            if (metadata.jpegThumbnail.isEmpty()) {
                error = CodecError;
                return {};
            }
        }
    }
    QByteArray bytes;
    QStringList leftOut;
    // Only OutOfMemory fails the export. A CodecError from the library falls back to the bare
    // encoded bytes and is only logged.
    switch (library->write(encoded, metadata, bytes, leftOut)) {
    case MetadataLibrary::Written::Done:
        if (!leftOut.isEmpty())
            leaveOut(leftOut);
        break;
    case MetadataLibrary::Written::OutOfMemory:
        error = OutOfMemoryError;
        return {};
    case MetadataLibrary::Written::CodecError:
        leaveOut({QStringLiteral("all of it, as the file could not take it")});
        return encoded;
    }
    // The chunk is renamed only when a profile was supplied, since that is when the library writes
    // one.
    if (_format.writerFormat == "png" && !_profile.isEmpty())
        bytes = namePngProfileChunk(std::move(bytes));
    return bytes;
}

int GraphicsExporter::exportImage(const QImage& pixels, const QString& path) {
    if (path.isEmpty())
        return ParamError;
    int error = NoError;
    const QByteArray bytes = encodeImage(
        pixels, _pictureName.isEmpty() ? QFileInfo(path).fileName() : _pictureName, error);
    if (error)
        return error;
    return writeFile(path, bytes);
}

QByteArray GraphicsExporter::encodeImage(const QImage& pixels, int& error) const {
    return encodeImage(pixels, _pictureName, error);
}

QByteArray GraphicsExporter::encodeImage(const QImage& pixels, const QString& name,
                                         int& error) const {
    error = NoError;
    if (pixels.isNull()) {
        error = ParamError;
        return {};
    }
    QByteArray bytes;
    try {
        bytes = encode(pixels, error);
        // The metadata pass is skipped when neither EXIF nor a profile is asked for, or when the
        // format holds none (BMP).
        const bool addsMetadata = _exifEnabled || !_profile.isEmpty();
        if (!error && addsMetadata && _format.holdsMetadata)
            bytes = addMetadata(bytes, pixels, name, error);
    } catch (const std::bad_alloc&) {
        error = OutOfMemoryError;
    }
    return error ? QByteArray() : bytes;
}

// Empty bytes are refused because they are what `encodeImage` returns on failure.
int GraphicsExporter::writeFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty() || bytes.isEmpty())
        return ParamError;
    return writeReplacing(path, bytes);
}

int GraphicsExporter::writeFileIn(const HeldFolder& folder, const QString& name,
                                  const QByteArray& bytes) {
    if (name.isEmpty() || bytes.isEmpty())
        return ParamError;
    // The folder failed to open, and the error it recorded is reported instead.
    if (folder.descriptor() < 0)
        return errorForSystemError(folder.openError());
    HeldFolder::passGate(HeldFolder::Step::Making);
    const int at = folder.descriptor();
    const QByteArray target = QFile::encodeName(name);
    struct stat existing {};
    // A link with the name is examined itself, not followed. An existing directory cannot be
    // replaced and gives IOError.
    const bool exists = ::fstatat(at, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return IOError;
    // Hidden beside the name while it is written; a file replaced keeps its
    // permissions.
    LeftoverFiles::Held temporary;
    // The temporary file is named after the target with a dot before and after it. It takes the
    // existing file's mode only when the target is a regular file.
    int failure = folder.writeTemporary(bytes, '.' + target + '.', temporary,
                                        exists && S_ISREG(existing.st_mode)
                                            ? std::optional<mode_t>(existing.st_mode)
                                            : std::nullopt);
    if (failure)
        return errorForSystemError(failure);
    HeldFolder::passGate(HeldFolder::Step::Written);
    // Nothing is named in a folder the user can no longer reach.
    if (!folder.isStillAtItsPath())
        failure = ENODEV;
    else if (::renameat(at, temporary.name().constData(), at, target.constData()) != 0)
        failure = errno;
    if (failure) {
        ::unlinkat(at, temporary.name().constData(), 0);
        return failure == ENODEV ? FolderNotFoundError : errorForSystemError(failure);
    }
    HeldFolder::passGate(HeldFolder::Step::Named);
    return NoError;
}

int GraphicsExporter::errorForSystemError(int code) {
    // Both ENOSPC and EDQUOT become DiskFullError. Any number not listed becomes IOError.
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return GraphicsExporter::DiskFullError;
    case EFBIG:
        return GraphicsExporter::FileTooLargeError;
    case EROFS:
        return GraphicsExporter::VolumeLockedError;
    case EACCES:
    case EPERM:
        return GraphicsExporter::WritePermissionError;
    case ENOENT:
    case ENOTDIR:
        return GraphicsExporter::FolderNotFoundError;
    case ENOMEM:
        return GraphicsExporter::OutOfMemoryError;
    default:
        return GraphicsExporter::IOError;
    }
}
