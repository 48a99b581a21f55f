// The module that holds exiv2 for the platform library (see MetadataLibrary.h).
#include "platform/imaging/MetadataLibrary.h"

#include "platform/imaging/ExifOrientation.h"

#include <exiv2/exiv2.hpp>
#include <mutex>
#include <new>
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

// exiv2 0.27 hands its objects over in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Exiv2::Image::AutoPtr openImage(const uchar* bytes, qsizetype size) {
    return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes), long(size));
}
#pragma GCC diagnostic pop

auto openImage(const QByteArray& bytes) {
    return openImage(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

PictureMetadata readMetadata(const QByteArray& file) {
    initialize();
    PictureMetadata metadata;
    try {
        const auto image = openImage(file);
        if (!image.get())
            return metadata;
        image->readMetadata();
        if (image->iccProfileDefined())
            metadata.profile = bytesOf(image->iccProfile()->pData_, image->iccProfile()->size_);

        const Exiv2::ExifData& exif = image->exifData();
        if (!exif.empty()) {
            const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(exif).copy();
            metadata.thumbnail = bytesOf(thumbnail.pData_, thumbnail.size_);
            Exiv2::ByteOrder order = image->byteOrder();
            if (order == Exiv2::invalidByteOrder)
                order = Exiv2::littleEndian;
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, order, exif);
            metadata.exif = bytesOf(blob.data(), long(blob.size()));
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
        const auto image = openImage(file, size);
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

MetadataLibrary::Written rewriteWithMetadata(const QByteArray& encoded,
                                             const MetadataToWrite& metadata, QByteArray& result) {
    using Written = MetadataLibrary::Written;
    initialize();
    try {
        const auto image = openImage(encoded);
        if (!image.get())
            return Written::CodecError;
        image->readMetadata();
        Exiv2::ExifData exif;
        if (metadata.exifEnabled) {
            if (metadata.exif)
                Exiv2::ExifParser::decode(
                    exif, reinterpret_cast<const Exiv2::byte*>(metadata.exif->constData()),
                    uint32_t(metadata.exif->size()));
            if (metadata.iptc) {
                Exiv2::IptcData iptc;
                if (Exiv2::IptcParser::decode(
                        iptc, reinterpret_cast<const Exiv2::byte*>(metadata.iptc->constData()),
                        uint32_t(metadata.iptc->size())) == 0)
                    image->setIptcData(iptc);
            }
            if (metadata.xmp)
                image->setXmpPacket(metadata.xmp->toStdString());
            markUpright(exif, image->xmpData());
            // A thumbnail the photo's file brought shows that file, not this picture.
            Exiv2::ExifThumb(exif).erase();
            updatePixelDimensions(exif, metadata.pixelSize);
            if (!metadata.tiffThumbnail.isNull())
                setTiffThumbnail(exif, metadata.tiffThumbnail);
            else if (!metadata.jpegThumbnail.isEmpty())
                Exiv2::ExifThumb(exif).setJpegThumbnail(
                    reinterpret_cast<const Exiv2::byte*>(metadata.jpegThumbnail.constData()),
                    long(metadata.jpegThumbnail.size()));
        }
        image->setExifData(exif);
        if (!metadata.profile.isEmpty()) {
            Exiv2::DataBuf profile(
                reinterpret_cast<const Exiv2::byte*>(metadata.profile.constData()),
                long(metadata.profile.size()));
            image->setIccProfile(profile, true);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return Written::CodecError;
        const Exiv2::DataBuf written = io.read(long(io.size()));
        io.close();
        result = bytesOf(written.pData_, written.size_);
        return Written::Done;
    } catch (const std::bad_alloc&) {
        return Written::OutOfMemory;
    } catch (...) {
        return Written::CodecError;
    }
}

// Where a JPEG's entropy-coded data begins, just after the header of its first
// scan; 0 unless every segment before it is whole and marked as libjpeg marks
// them (no fill bytes, no markers without a length).
qsizetype scanDataStart(const QByteArray& jpeg) {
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
        at += 2 + length;
        if (marker == kStartOfScan)
            return at;
    }
    return 0;
}

// exiv2 rewrites a JPEG's segments up to its first scan and copies everything
// after as it stands. Rewriting a file of those segments alone and putting the
// scan data after them gives the same bytes without copying a file of
// megabytes several times over, each copy on fresh memory.
MetadataLibrary::Written writeMetadata(const QByteArray& encoded, const MetadataToWrite& metadata,
                                       QByteArray& result) {
    using Written = MetadataLibrary::Written;
    const qsizetype scan = scanDataStart(encoded);
    if (scan == 0 || scan >= encoded.size())
        return rewriteWithMetadata(encoded, metadata, result);
    static const QByteArray kEndOfImage("\xFF\xD9", 2);
    QByteArray written;
    try {
        const Written headerWritten =
            rewriteWithMetadata(encoded.first(scan) + kEndOfImage, metadata, written);
        if (headerWritten == Written::OutOfMemory)
            return headerWritten;
        if (headerWritten != Written::Done || !written.endsWith(kEndOfImage))
            return rewriteWithMetadata(encoded, metadata, result);
        written.chop(kEndOfImage.size());
        written.append(encoded.constData() + scan, encoded.size() - scan);
    } catch (const std::bad_alloc&) {
        return Written::OutOfMemory;
    }
    result = std::move(written);
    return Written::Done;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const MetadataLibrary* lumiskMetadataLibrary() {
    static const MetadataLibrary library{readMetadata, writeMetadata, rewriteWithMetadata,
                                         readOrientation};
    return &library;
}
