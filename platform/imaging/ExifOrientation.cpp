#include "platform/imaging/ExifOrientation.h"

#include "platform/foundation/FileAccess.h"
#include "platform/imaging/Exiv2Support.h"

#include <QFile>

int ExifOrientation::ofFile(const QString& path) {
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, path) || file.size() <= 0)
        return kUpright;
    // Mapped, not read: exiv2 touches only the pages that hold the metadata.
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return kUpright;
    Exiv2Support::initialize();
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes, long(file.size()));
#pragma GCC diagnostic pop
        if (!image.get())
            return kUpright;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == exif.end() || found->count() != 1 ||
            (found->typeId() != Exiv2::unsignedShort && found->typeId() != Exiv2::unsignedLong))
            return kUpright;
        const long orientation = found->toLong();
        return orientation >= 1 && orientation <= 8 ? int(orientation) : kUpright;
    } catch (...) {
        // Damaged metadata turns nothing.
        return kUpright;
    }
}
