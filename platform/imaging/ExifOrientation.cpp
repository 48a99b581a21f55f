#include "platform/imaging/ExifOrientation.h"

#include "platform/foundation/FileAccess.h"
#include "platform/imaging/MetadataLibrary.h"

#include <QFile>

int ExifOrientation::ofFile(const QString& path) {
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, path) || file.size() <= 0)
        return kUpright;
    // Mapped, not read: exiv2 touches only the pages that hold the metadata.
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return kUpright;
    const MetadataLibrary* library = MetadataLibrary::shared();
    if (!library)
        return kUpright;
    const long orientation = library->orientation(bytes, file.size());
    return orientation >= 1 && orientation <= 8 ? int(orientation) : kUpright;
}
