/*
 * Turns dragged or pasted data into catalog entries. A list of files is expanded by walking
 * folders depth-first, and each file the catalog takes is added at successive positions. Without a
 * file list, an image URL or TIFF data becomes a single entry.
 */
#include "catalog/DroppedPhotos.h"

#include "catalog/VQFileCatalog.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/PictureReader.h"
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace DroppedPhotos {

namespace {

// A file counts as a photo when its extension is a known image type or when the catalog's criteria
// accept its path.
bool isPhoto(const QFileInfo& file, const VQFileCatalog& catalog) {
    return isImageFileExtension(file.suffix()) || catalog.matchesCriteria(file.filePath());
}

void walk(const QString& folder, const VQFileCatalog& catalog, QStringList& into) {
    // Symbolic links are skipped, so link cycles are not followed. Entries are sorted by name, and
    // subfolders are walked in place as they appear in that order.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            walk(entry.filePath(), catalog, into);
        else if (isPhoto(entry, catalog))
            into.append(entry.filePath());
    }
}

} // namespace

QStringList imageFileTypes() {
    return GraphicsImporter::fileExtensions();
}

bool isImageFileExtension(const QString& extension) {
    // An empty extension never matches, and the extension is lowercased before the lookup.
    return !extension.isEmpty() && imageFileTypes().contains(extension.toLower());
}

QStringList expandFolders(const QStringList& paths, const VQFileCatalog& catalog) {
    QStringList files;
    for (const QString& path : paths) {
        // Paths that are not folders are kept without a check here; addFilesAtPosition filters
        // them later.
        if (QFileInfo(path).isDir())
            walk(path, catalog, files);
        else
            files.append(path);
    }
    return files;
}

bool catalogTakesFile(const VQFileCatalog& catalog, const QString& path) {
    if (catalog.matchesCriteria(path))
        return true;
    qInfo("%s: skipped: not of a type the catalog takes", qPrintable(path));
    return false;
}

int addFilesAtPosition(VQFileCatalog& catalog, const QStringList& paths, int position) {
    int added = 0;
    for (const QString& path : expandFolders(paths, catalog)) {
        // Position -1 stays -1, which appends. Any other position moves on only after a file is
        // added, so files keep their order: three files at position 2 land at 2, 3 and 4.
        if (!catalogTakesFile(catalog, path) || !catalog.addFileEntryAtPosition(path, position))
            continue;
        ++added;
        if (position >= 0)
            ++position;
    }
    return added;
}

QUrl imageURL(const Pasteboard& pasteboard) {
    // Only the first URL on the pasteboard is considered, and only when its path has an image
    // extension.
    const QVariantList list =
        pasteboard.propertyListForType(QString::fromLatin1(URLPboardType)).toList();
    if (list.isEmpty())
        return {};
    const QUrl url(list.first().toString());
    return isImageFileExtension(QFileInfo(url.path()).suffix()) ? url : QUrl();
}

int addFromPasteboard(VQFileCatalog& catalog, const Pasteboard& pasteboard, int position) {
    // File names are tried first, then an image URL, then TIFF data. The URL case counts one entry
    // without looking at the add's result.
    if (pasteboard.hasType(QString::fromLatin1(FilenamesPboardType))) {
        const QStringList paths =
            pasteboard.propertyListForType(QString::fromLatin1(FilenamesPboardType)).toStringList();
        return addFilesAtPosition(catalog, paths, position);
    }
    const QUrl url = imageURL(pasteboard);
    if (url.isValid()) {
        catalog.addURLEntryAtPosition(url, position);
        return 1;
    }
    if (pasteboard.hasType(QString::fromLatin1(TIFFPboardType))) {
        const QImage picture =
            PictureReader(QStringLiteral("the dropped picture"),
                          pasteboard.dataForType(QString::fromLatin1(TIFFPboardType)))
                .read();
        if (!picture.isNull()) {
            catalog.addImageEntryAtPosition(Image(picture), position);
            return 1;
        }
    }
    return 0;
}

bool clipboardCanBePasted() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    const Pasteboard pasteboard(data);
    // Only TIFF data, catalog objects and file names make the clipboard count as pastable; a URL
    // alone does not.
    return pasteboard.hasType(QString::fromLatin1(TIFFPboardType)) ||
           pasteboard.hasType(QString::fromLatin1(kVQFileCatalogObjectPboardType)) ||
           pasteboard.hasType(QString::fromLatin1(FilenamesPboardType));
}

} // namespace DroppedPhotos
