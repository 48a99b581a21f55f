// Feeds arbitrary bytes, as an iPhoto library's album data file, to the reader
// the iPhoto bridge uses. Whatever the file holds, what is read is consistent:
// every album names photos that exist, every photo is found by its identifier
// and by its image path, and no photo left out of the albums is offered there.
#include "ScratchFolders.h"
#include "catalog/IPhotoAlbumData.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A library folder of its own, with a photo and a thumbnail inside it.
const QString& library() {
    static const QString path = [] {
        const QString made = runFilePath(QStringLiteral("library"));
        QDir().mkpath(made + QStringLiteral("/Masters"));
        QFile photo(made + QStringLiteral("/Masters/a.jpg"));
        if (photo.open(QIODevice::WriteOnly))
            photo.write("photo");
        return made;
    }();
    return path;
}

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(library()).filePath(QStringLiteral("AlbumData.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QString error;
    const std::shared_ptr<const IPhotoAlbumData> read =
        IPhotoAlbumData::read(path, library(), qint64(1) << 24, nullptr, &error);
    if (!read) {
        if (error.isEmpty())
            failure("nothing read, and no reason");
        return 0;
    }
    const QList<IPhotoAlbumData::Photo>& photos = read->photos();
    for (const IPhotoAlbumData::Album& album : read->albums())
        for (int index : album.photos)
            if (index < 0 || index >= photos.size())
                failure("an album names a photo that is not there");
    for (const IPhotoAlbumData::Photo& photo : photos) {
        if (read->photoWithIdentifier(photo.identifier) == nullptr)
            failure("a photo is not found by its identifier");
        if (!photo.imagePath.isEmpty() && read->photoAtPath(photo.imagePath) == nullptr)
            failure("a photo is not found by its image path");
        if (!photo.thumbnailPath.isEmpty() &&
            IPhotoAlbumData::placeOf(photo.thumbnailPath, read->canonicalFolder()) ==
                IPhotoAlbumData::Place::Outside)
            failure("a thumbnail outside the library is kept");
    }
    return 0;
}
