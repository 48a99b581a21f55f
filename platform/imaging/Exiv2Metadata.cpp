// The module that holds exiv2 for the platform library (see MetadataLibrary.h).
#include "platform/imaging/MetadataLibrary.h"

#include "platform/imaging/ExifOrientation.h"

#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pictures are read on every core at once; the XMP parser registers the
// namespaces it meets in tables of its own, one thread at a time.
void lockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// Once per process: exiv2's own messages off, its XMP parser ready for any thread.
void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        static std::recursive_mutex xmpMutex;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
    });
}

QByteArray bytesOf(const Exiv2::byte* data, long size) {
    return size > 0 ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))
                    : QByteArray();
}

// Whether exiv2 is to read a file it takes for this kind: only the kinds
// whose pictures are read. It knows others, videos among them, whose readers
// loop forever on a few damaged bytes.
bool readsMetadataOf(int type) {
    using namespace Exiv2::ImageType;
    return type == jpeg || type == png || type == tiff || type == cr2 || type == gif ||
           type == bmp || type == tga || type == webp;
}

// exiv2 0.27 hands its objects over in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Exiv2::Image::AutoPtr openImage(const uchar* bytes, qsizetype size) {
    const auto* data = reinterpret_cast<const Exiv2::byte*>(bytes);
    if (!readsMetadataOf(Exiv2::ImageFactory::getType(data, long(size))))
        return Exiv2::Image::AutoPtr();
    return Exiv2::ImageFactory::open(data, long(size));
}
#pragma GCC diagnostic pop

auto openImage(const QByteArray& bytes) {
    return openImage(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

// A WebP as exiv2 is to read it: its chunks but for those of its picture,
// which exiv2 copies whole to walk past them, a second copy of a large
// WebP's file. A last chunk cut short by the file's end, which no reader
// reads whole, is left out too: exiv2 would judge it only after copying the
// picture's chunks, and is handed no claim past the bytes it is given. Empty
// for any other file.
QByteArray webpWithoutPicture(const uchar* file, qsizetype size) {
    if (size < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WEBP", 4) != 0)
        return {};
    QByteArray kept(reinterpret_cast<const char*>(file), 12);
    for (qsizetype at = 12; size - at >= 8;) {
        const qint64 length = qFromLittleEndian<quint32>(file + at + 4);
        if (length > size - at - 8)
            break;
        // The last chunk's pad byte may be missing.
        const qint64 end = std::min<qint64>(at + 8 + length + (length & 1), size);
        const QByteArrayView type(file + at, 4);
        if (type != "VP8 " && type != "VP8L" && type != "ALPH" && type != "ANMF")
            kept.append(reinterpret_cast<const char*>(file + at), qsizetype(end - at));
        at = qsizetype(end);
    }
    qToLittleEndian<quint32>(quint32(kept.size() - 8), kept.data() + 4);
    return kept;
}

// The image exiv2 reads the metadata of the file from.
auto openForMetadata(const uchar* file, qsizetype size, QByteArray& held) {
    held = webpWithoutPicture(file, size);
    return held.isEmpty() ? openImage(file, size) : openImage(held);
}

// Walks a JPEG's segments up to and including the header of its first scan,
// handing each marker and its body to `visit` until it answers true; the
// offset just after the segment it stopped at, or 0 unless every segment on
// the way is whole and marked as libjpeg marks them (no fill bytes, no
// markers without a length).
template <typename Visit> qsizetype walkJpegSegments(const QByteArray& jpeg, Visit visit) {
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    constexpr uchar kStartOfScan = 0xDA;
    qsizetype at = 2;
    while (at + 4 <= size) {
        const uchar marker = bytes[at + 1];
        if (bytes[at] != 0xFF || marker == 0xFF || marker == 0x01 || marker == 0xD8 ||
            marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7))
            return 0;
        const qsizetype length = (qsizetype(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || length > size - at - 2)
            return 0;
        const bool stop = visit(marker, QByteArrayView(jpeg).sliced(at + 4, length - 2));
        at += 2 + length;
        if (stop)
            return at;
        if (marker == kStartOfScan)
            return 0;
    }
    return 0;
}

// The TIFF block of a JPEG's first EXIF segment, as it stands; empty when it has none.
QByteArray jpegExifBlock(const QByteArray& jpeg) {
    static const QByteArray kExifHeader("Exif\0\0", 6);
    constexpr uchar kApp1 = 0xE1;
    QByteArray block;
    walkJpegSegments(jpeg, [&](uchar marker, QByteArrayView body) {
        if (marker != kApp1 || !body.startsWith(kExifHeader))
            return false;
        block = body.sliced(kExifHeader.size()).toByteArray();
        return true;
    });
    return block;
}

// Where a JPEG's entropy-coded data begins, just after the header of its first
// scan; 0 unless every segment before it is whole and marked as libjpeg marks them.
qsizetype scanDataStart(const QByteArray& jpeg) {
    constexpr uchar kStartOfScan = 0xDA;
    return walkJpegSegments(jpeg,
                            [](uchar marker, QByteArrayView) { return marker == kStartOfScan; });
}

PictureMetadata readMetadata(const QByteArray& file) {
    initialize();
    PictureMetadata metadata;
    try {
        QByteArray held;
        const auto image =
            openForMetadata(reinterpret_cast<const uchar*>(file.constData()), file.size(), held);
        if (!image.get())
            return metadata;
        image->readMetadata();
        if (image->iccProfileDefined())
            metadata.profile = bytesOf(image->iccProfile()->pData_, image->iccProfile()->size_);

        const Exiv2::ExifData& exif = image->exifData();
        if (!exif.empty()) {
            const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(exif).copy();
            metadata.thumbnail = bytesOf(thumbnail.pData_, thumbnail.size_);
            // A JPEG's block is kept as the camera wrote it: exiv2 writes some
            // cameras' maker notes back in a form that no longer reads.
            metadata.exif = jpegExifBlock(file);
            if (metadata.exif.isEmpty()) {
                Exiv2::ByteOrder order = image->byteOrder();
                if (order == Exiv2::invalidByteOrder)
                    order = Exiv2::littleEndian;
                Exiv2::Blob blob;
                Exiv2::ExifParser::encode(blob, order, exif);
                metadata.exif = bytesOf(blob.data(), long(blob.size()));
            }
        }
        if (!image->iptcData().empty()) {
            const Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image->iptcData());
            metadata.iptc = bytesOf(iptc.pData_, iptc.size_);
        }
        const std::string& xmp = image->xmpPacket();
        metadata.xmp = QByteArray(xmp.data(), qsizetype(xmp.size()));
    } catch (...) {
        // Unreadable metadata is no metadata; the picture itself may still be fine.
    }
    return metadata;
}

long readOrientation(const uchar* file, qsizetype size) {
    initialize();
    try {
        QByteArray held;
        const auto image = openForMetadata(file, size, held);
        if (!image.get())
            return 0;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == exif.end() || found->count() != 1 ||
            (found->typeId() != Exiv2::unsignedShort && found->typeId() != Exiv2::unsignedLong))
            return 0;
        return found->toLong();
    } catch (...) {
        // Damaged metadata turns nothing.
        return 0;
    }
}

// The picture is written as it is to be seen: an orientation that the photo's
// file gave its own stored pixels would turn it again in every viewer.
void markUpright(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (tag != exif.end())
        *tag = uint16_t(ExifOrientation::kUpright);
    const auto property = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (property != xmp.end())
        property->setValue(std::to_string(ExifOrientation::kUpright));
}

// In a TIFF file the EXIF thumbnail's directory is the file's second image, and
// TIFF readers refuse an image directory without its size and layout (which is
// all an EXIF thumbnail of JPEG bytes has). So it is written as TIFF readers
// expect it: a reduced-resolution image of uncompressed RGB strips.
void setTiffThumbnail(Exiv2::ExifData& exif, const QImage& thumbnail) {
    const int width = thumbnail.width();
    const int height = thumbnail.height();
    std::vector<Exiv2::byte> strip;
    strip.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uchar* row = thumbnail.constScanLine(y);
        strip.insert(strip.end(), row, row + width * 3);
    }
    const auto set = [&](const char* key, const char* values, Exiv2::TypeId type) {
        const auto value = Exiv2::Value::create(type);
        value->read(values);
        exif.add(Exiv2::ExifKey(key), value.get());
    };
    constexpr uint32_t kReducedResolutionImage = 1;
    exif["Exif.Thumbnail.NewSubfileType"] = kReducedResolutionImage;
    exif["Exif.Thumbnail.ImageWidth"] = uint32_t(width);
    exif["Exif.Thumbnail.ImageLength"] = uint32_t(height);
    set("Exif.Thumbnail.BitsPerSample", "8 8 8", Exiv2::unsignedShort);
    exif["Exif.Thumbnail.Compression"] = uint16_t(1);               // none
    exif["Exif.Thumbnail.PhotometricInterpretation"] = uint16_t(2); // RGB
    Exiv2::Exifdatum& offsets = exif["Exif.Thumbnail.StripOffsets"];
    offsets = uint32_t(0);
    offsets.setDataArea(strip.data(), long(strip.size()));
    exif["Exif.Thumbnail.SamplesPerPixel"] = uint16_t(3);
    exif["Exif.Thumbnail.RowsPerStrip"] = uint32_t(height);
    exif["Exif.Thumbnail.StripByteCounts"] = uint32_t(strip.size());
    set("Exif.Thumbnail.XResolution", "72/1", Exiv2::unsignedRational);
    set("Exif.Thumbnail.YResolution", "72/1", Exiv2::unsignedRational);
    exif["Exif.Thumbnail.ResolutionUnit"] = uint16_t(2);      // inches
    exif["Exif.Thumbnail.PlanarConfiguration"] = uint16_t(1); // interleaved
}

// The picture's size replaces the one the metadata brought from the photo's file.
void updatePixelDimensions(Exiv2::ExifData& exif, QSize size) {
    for (const auto& [key, value] : {std::pair{"Exif.Photo.PixelXDimension", size.width()},
                                     std::pair{"Exif.Photo.PixelYDimension", size.height()}}) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        if (found != exif.end())
            found->setValue(std::to_string(value));
    }
}

// What one JPEG segment holds of each item as exiv2 writes it: 65,535 bytes
// less the segment's length field and the item's own header.
constexpr size_t kJpegExifBytes = 0xFFFF - 8;
constexpr size_t kJpegXmpBytes = 0xFFFF - 31;
// A profile is cut into at most 255 segments of this much.
constexpr qsizetype kJpegProfileBytes = qsizetype(255) * (0x10000 - 40) - 1;

// When exiv2's EXIF block grows past a JPEG segment it leaves out, without a
// word, values larger than this (and thumbnails larger than 32 KB, whose
// values are larger still).
constexpr long kValueExiv2MayLeaveOut = 4096;

// The photo's own items, each read once; one that cannot be read is left out.
struct PhotoItems {
    std::optional<Exiv2::ExifData> exif;
    std::optional<Exiv2::IptcData> iptc;
    std::optional<Exiv2::XmpData> xmp;
    bool any() const { return exif || iptc || xmp; }
};

PhotoItems readPhotoItems(const MetadataToWrite& metadata, QStringList& leftOut) {
    PhotoItems items;
    if (!metadata.exifEnabled)
        return items;
    if (metadata.exif) {
        try {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(
                exif, reinterpret_cast<const Exiv2::byte*>(metadata.exif->constData()),
                uint32_t(metadata.exif->size()));
            items.exif = std::move(exif);
        } catch (const Exiv2::AnyError&) {
            leftOut << QStringLiteral("its EXIF data, which cannot be read");
        }
    }
    if (metadata.iptc) {
        Exiv2::IptcData iptc;
        if (Exiv2::IptcParser::decode(
                iptc, reinterpret_cast<const Exiv2::byte*>(metadata.iptc->constData()),
                uint32_t(metadata.iptc->size())) == 0)
            items.iptc = std::move(iptc);
        else
            leftOut << QStringLiteral("its IPTC data, which cannot be read");
    }
    if (metadata.xmp) {
        Exiv2::XmpData xmp;
        bool read = false;
        try {
            read = Exiv2::XmpParser::decode(xmp, metadata.xmp->toStdString()) == 0;
        } catch (const Exiv2::AnyError&) {
        }
        if (read)
            items.xmp = std::move(xmp);
        else
            leftOut << QStringLiteral("its XMP packet, which cannot be read");
    }
    return items;
}

// A value exiv2 read from a maker note it knows. One it does not know, or
// cannot read, stays one value of bytes, "Exif.Photo.MakerNote".
bool isMakerNoteValue(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    return group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group);
}

bool isMakerNote(const Exiv2::Exifdatum& datum) {
    return isMakerNoteValue(datum) || datum.groupName() == "MakerNote" ||
           datum.key() == "Exif.Photo.MakerNote";
}

qsizetype makerNoteValues(const Exiv2::ExifData& exif) {
    return std::count_if(exif.begin(), exif.end(), isMakerNoteValue);
}

void eraseMakerNote(Exiv2::ExifData& exif) {
    for (auto it = exif.begin(); it != exif.end();)
        it = isMakerNote(*it) ? exif.erase(it) : std::next(it);
}

// A TIFF file's image structure, which exiv2 never writes into an EXIF block.
bool isImageStructure(const Exiv2::Exifdatum& datum) {
    static const std::set<std::string> kKeys = {"Exif.Image.StripOffsets",
                                                "Exif.Image.StripByteCounts", "Exif.Image.SubIFDs",
                                                "Exif.Image.JPEGInterchangeFormat"};
    const std::string group = datum.groupName();
    return kKeys.count(datum.key()) > 0 || group.rfind("SubImage", 0) == 0 ||
           group.rfind("SubThumb", 0) == 0 || group == "Image2" || group == "Image3" ||
           group == "PanasonicRaw";
}

// Keys of the values exiv2 may leave out of a block too large for a JPEG segment.
std::vector<std::string> valuesExiv2MayLeaveOut(const Exiv2::ExifData& exif) {
    std::vector<std::string> keys;
    for (const Exiv2::Exifdatum& datum : exif)
        if ((datum.size() > kValueExiv2MayLeaveOut ||
             datum.sizeDataArea() > kValueExiv2MayLeaveOut) &&
            !isImageStructure(datum))
            keys.push_back(datum.key());
    return keys;
}

// Makes the photo's EXIF data fit the file, leaving out, least valued first,
// what does not: a thumbnail the exporter made, then the maker note, then the
// photo's values. exiv2 encodes a JPEG's or a PNG's block as one JPEG segment;
// a maker note it writes in a form that no longer reads back is left out too.
void fitExif(Exiv2::ExifData& exif, Exiv2::ByteOrder order, bool oneSegment, bool segmentLimited,
             QStringList& leftOut) {
    for (;;) {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, exif);
        const std::vector<std::string> large =
            oneSegment ? valuesExiv2MayLeaveOut(exif) : std::vector<std::string>();
        const bool checkMakerNote = makerNoteValues(exif) > 0;
        std::vector<std::string> lost;
        if (checkMakerNote || !large.empty()) {
            Exiv2::ExifData back;
            Exiv2::ExifParser::decode(back, blob.data(), uint32_t(blob.size()));
            for (const std::string& key : large)
                if (back.findKey(Exiv2::ExifKey(key)) == back.end())
                    lost.push_back(key);
            // Not for want of room: the note would be there, and not read.
            if (lost.empty() && checkMakerNote && makerNoteValues(back) == 0) {
                eraseMakerNote(exif);
                leftOut << QStringLiteral("its maker note, which would no longer read");
                continue;
            }
        }
        const bool tooLarge = segmentLimited && blob.size() > kJpegExifBytes;
        if (!tooLarge && lost.empty())
            return;
        // After exiv2 has left out what it leaves out, the size is no longer the whole.
        const QString why =
            tooLarge ? QStringLiteral(", as the EXIF data would be %1 bytes, more than one "
                                      "block of 64 KB holds")
                           .arg(blob.size())
                     : QStringLiteral(", as the EXIF data would be more than one block of "
                                      "64 KB holds");
        if (Exiv2::ExifThumbC(exif).copy().size_ > 0 ||
            exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.StripOffsets")) != exif.end()) {
            Exiv2::ExifThumb(exif).erase();
            leftOut << QStringLiteral("the EXIF thumbnail") + why;
        } else if (std::any_of(exif.begin(), exif.end(), isMakerNote)) {
            eraseMakerNote(exif);
            leftOut << QStringLiteral("its maker note") + why;
        } else if (!tooLarge) {
            // exiv2 leaves these out itself; now they are not handed over.
            for (const std::string& key : lost) {
                exif.erase(exif.findKey(Exiv2::ExifKey(key)));
                leftOut << QStringLiteral("its value %1").arg(QString::fromStdString(key)) + why;
            }
        } else {
            exif.clear();
            leftOut << QStringLiteral("its EXIF data") + why;
            return;
        }
    }
}

// The XMP packet as exiv2 writes it into a JPEG file, or left out when one
// segment cannot hold it.
void setJpegXmp(Exiv2::Image& image, const Exiv2::XmpData& xmp, QStringList& leftOut) {
    if (xmp.empty())
        return;
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp,
                                 Exiv2::XmpParser::useCompactFormat |
                                     Exiv2::XmpParser::omitAllFormatting) > 1) {
        leftOut << QStringLiteral("its XMP packet, which cannot be written");
        return;
    }
    if (packet.size() > kJpegXmpBytes) {
        leftOut << QStringLiteral("its XMP packet, as it would be more than a JPEG segment holds "
                                  "(%1 bytes)")
                       .arg(packet.size());
        return;
    }
    image.writeXmpFromPacket(true);
    image.xmpPacket() = std::move(packet);
}

// Puts the metadata into the opened file; throws what exiv2 throws.
void putMetadata(Exiv2::Image& image, const MetadataToWrite& metadata, const PhotoItems* photo,
                 QStringList& leftOut) {
    const int type = image.imageType();
    const bool jpeg = type == Exiv2::ImageType::jpeg;
    Exiv2::ExifData exif;
    if (metadata.exifEnabled) {
        Exiv2::XmpData xmp;
        if (photo && photo->exif)
            exif = *photo->exif;
        if (photo && photo->iptc)
            image.setIptcData(*photo->iptc);
        if (photo && photo->xmp)
            xmp = *photo->xmp;
        markUpright(exif, xmp);
        // A thumbnail the photo's file brought shows that file, not this picture.
        Exiv2::ExifThumb(exif).erase();
        updatePixelDimensions(exif, metadata.pixelSize);
        if (!metadata.tiffThumbnail.isNull())
            setTiffThumbnail(exif, metadata.tiffThumbnail);
        else if (!metadata.jpegThumbnail.isEmpty())
            Exiv2::ExifThumb(exif).setJpegThumbnail(
                reinterpret_cast<const Exiv2::byte*>(metadata.jpegThumbnail.constData()),
                long(metadata.jpegThumbnail.size()));
        if (photo && photo->exif) {
            Exiv2::ByteOrder order = image.byteOrder();
            if (order == Exiv2::invalidByteOrder || type != Exiv2::ImageType::tiff)
                order = Exiv2::littleEndian;
            fitExif(exif, order, type != Exiv2::ImageType::tiff, jpeg, leftOut);
        }
        if (jpeg)
            setJpegXmp(image, xmp, leftOut);
        else if (!xmp.empty())
            image.setXmpData(xmp);
    }
    image.setExifData(exif);
    if (!metadata.profile.isEmpty()) {
        if (jpeg && metadata.profile.size() > kJpegProfileBytes) {
            leftOut << QStringLiteral("the colour profile, as it would be more than JPEG segments "
                                      "hold (%1 bytes)")
                           .arg(metadata.profile.size());
        } else {
            Exiv2::DataBuf profile(
                reinterpret_cast<const Exiv2::byte*>(metadata.profile.constData()),
                long(metadata.profile.size()));
            image.setIccProfile(profile, true);
        }
    }
    image.writeMetadata();
}

// The encoded file with the metadata in it. What cannot go along is left out
// and said in `leftOut`; should exiv2 still refuse the photo's own items, they
// are all left out. Fails only when the file cannot take even the rest.
MetadataLibrary::Written rewriteWithMetadata(const QByteArray& encoded,
                                             const MetadataToWrite& metadata, QByteArray& result,
                                             QStringList& leftOut) {
    using Written = MetadataLibrary::Written;
    initialize();
    try {
        QStringList notes;
        const PhotoItems photo = readPhotoItems(metadata, notes);
        for (const bool withPhotoItems : {true, false}) {
            if (!withPhotoItems && !photo.any())
                break;
            QStringList attempt = notes;
            try {
                const auto image = openImage(encoded);
                if (!image.get())
                    return Written::CodecError;
                image->readMetadata();
                putMetadata(*image, metadata, withPhotoItems ? &photo : nullptr, attempt);
                Exiv2::BasicIo& io = image->io();
                if (io.open() != 0)
                    return Written::CodecError;
                const Exiv2::DataBuf written = io.read(long(io.size()));
                io.close();
                result = bytesOf(written.pData_, written.size_);
                leftOut = attempt;
                return Written::Done;
            } catch (const Exiv2::AnyError& error) {
                QStringList items;
                for (const auto& [present, name] :
                     {std::pair{bool(photo.exif), "EXIF"}, std::pair{bool(photo.iptc), "IPTC"},
                      std::pair{bool(photo.xmp), "XMP"}})
                    if (present)
                        items << QString::fromLatin1(name);
                notes << QStringLiteral("its %1 data, which could not be written (%2)")
                             .arg(items.join(QStringLiteral(", ")),
                                  QString::fromStdString(error.what()));
            }
        }
        return Written::CodecError;
    } catch (const std::bad_alloc&) {
        return Written::OutOfMemory;
    } catch (...) {
        return Written::CodecError;
    }
}

// exiv2 rewrites a JPEG's segments up to its first scan and copies everything
// after as it stands. Rewriting a file of those segments alone and putting the
// scan data after them gives the same bytes without copying a file of
// megabytes several times over, each copy on fresh memory.
MetadataLibrary::Written writeMetadata(const QByteArray& encoded, const MetadataToWrite& metadata,
                                       QByteArray& result, QStringList& leftOut) {
    using Written = MetadataLibrary::Written;
    const qsizetype scan = scanDataStart(encoded);
    if (scan == 0 || scan >= encoded.size())
        return rewriteWithMetadata(encoded, metadata, result, leftOut);
    static const QByteArray kEndOfImage("\xFF\xD9", 2);
    QByteArray written;
    QStringList headerLeftOut;
    try {
        const Written headerWritten = rewriteWithMetadata(encoded.first(scan) + kEndOfImage,
                                                          metadata, written, headerLeftOut);
        if (headerWritten == Written::OutOfMemory)
            return headerWritten;
        if (headerWritten != Written::Done || !written.endsWith(kEndOfImage))
            return rewriteWithMetadata(encoded, metadata, result, leftOut);
        written.chop(kEndOfImage.size());
        written.append(encoded.constData() + scan, encoded.size() - scan);
    } catch (const std::bad_alloc&) {
        return Written::OutOfMemory;
    }
    result = std::move(written);
    leftOut = std::move(headerLeftOut);
    return Written::Done;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const MetadataLibrary* lumiskMetadataLibrary() {
    static const MetadataLibrary library{readMetadata, writeMetadata, rewriteWithMetadata,
                                         readOrientation};
    return &library;
}
