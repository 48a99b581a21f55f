// Feeds arbitrary bytes, as the archived catalog record of a "Photo Catalog"
// document, to the catalog's reader. Whatever reads must leave entries that
// every reader of a record may trust (one serial number per entry, crop,
// offset and red-eye data of their sizes), must write again, and what was
// written must read back to the same record.
//
// With CATALOG_FUZZ_WRITE_SEEDS=<folder> the target first writes catalogs made
// by the catalog itself into that folder, as seeds.
#include "ScratchFolders.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "framework/model/TMObject.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The document's folder with a few photos, the same for every run, so that the
// paths in the seeds name files that exist.
const QString& fuzzFolder() {
    // Held in a function-local static, so every run and every input sees the same folder path.
    static const SharedFolder folder(QDir::temp().filePath(QStringLiteral("lumisk-catalog-fuzz")));
    return folder.path();
}

// Aborts, which the fuzzer records as a crash, after printing what broke.
[[noreturn]] void failure(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

// QSaveFile writes the photo only on commit, so a failed save leaves no partial file behind.
void writePhoto(const QString& path, const char* format, Qt::GlobalColor color) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(color);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format) || !file.commit())
        failure("cannot write a photo at", path);
}

void preparePhotos() {
    const QDir folder(fuzzFolder());
    folder.mkpath(QStringLiteral("sub"));
    writePhoto(folder.filePath(QStringLiteral("a.jpg")), "jpg", Qt::red);
    writePhoto(folder.filePath(QStringLiteral("b.png")), "png", Qt::green);
    writePhoto(folder.filePath(QStringLiteral("sub/c.png")), "png", Qt::blue);
}

// Appends each float's host-order bytes. Four floats make 16 bytes and two make 8, which are the
// crop and offset sizes that checkTrusted demands.
QByteArray floats(std::initializer_list<float> values) {
    QByteArray data;
    for (float v : values)
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return data;
}

// A null byte array from the archiver means the record could not be archived.
void writeSeed(const QString& folder, const char* name, const QVariantMap& record) {
    QString error;
    const QByteArray bytes = Archiver::archivedData(record, &error);
    if (bytes.isNull())
        failure("a catalog record does not archive:", error);
    QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        failure("cannot write the seed", file.fileName());
}

// Writes three seeds from one growing catalog: "empty" before any entry, "photos" after the
// entries and attributes, and "book", which is the photos record with kCatalogBookContainerKey
// added.
void writeSeeds(const QString& folder) {
    QDir().mkpath(folder);
    const QDir photos(fuzzFolder());
    CatalogDocument document;
    document.setFileName(photos.filePath(QStringLiteral("Catalog.lumisk")));
    VQFileCatalog& catalog = document.fileCatalog();
    writeSeed(folder, "empty", catalog.encodedCatalog());

    catalog.addFileEntry(photos.filePath(QStringLiteral("a.jpg")));
    catalog.addFileEntry(photos.filePath(QStringLiteral("b.png")));
    catalog.addFileEntry(photos.filePath(QStringLiteral("sub/c.png")));
    catalog.addImageEntry(Image(QImage(8, 8, QImage::Format_ARGB32)));
    catalog.addURLEntry(QUrl(QStringLiteral("http://127.0.0.1:9/p.jpg")));
    catalog.setFileExtensionFilters({QStringLiteral("jpg"), QStringLiteral("'JPEG'")});
    // Entry 0 gets a 16-byte crop and an 8-byte offset, and entry 1 gets two 16-byte red-eye
    // spots, matching the sizes checkTrusted requires.
    catalog.setFileAttributeAtIndexToValue(kCatalogAttrCrop, 0, floats({1, 2, 10, 8}));
    catalog.setFileAttributeAtIndexToValue(kCatalogAttrOffset, 0, floats({3, -4}));
    catalog.setFileAttributeAtIndexToValue(kCatalogAttrRotation, 1, 90.0f);
    catalog.setFileAttributeAtIndexToValue(
        kCatalogAttrRedEye, 1, QVariantList{floats({0, 0, 24, 16}), floats({2, 2, 3, 3})});
    const TMObjectRef caption = TMObject::newTemplateObjectOfKind(QStringLiteral("TMOvalObject"));
    // The caption is attached only when the object kind produced an object.
    if (caption) {
        caption->initWithCenterSize(Point{5, 5}, Size{4, 3});
        catalog.setFileAttributeAtIndexToValue(kCatalogAttrCaptions, 2,
                                               QVariantList{QVariant::fromValue(caption)});
    }
    catalog.setSelectionAtIndex(2);
    catalog.setMarkerAtIndex(1);
    writeSeed(folder, "photos", catalog.encodedCatalog());

    QVariantMap older = catalog.encodedCatalog();
    older.insert(QString::fromLatin1(kCatalogBookContainerKey),
                 QVariantList{QVariantMap{{QStringLiteral("Pos0"), 1234}}});
    writeSeed(folder, "book", older);
}

// Aborts unless every entry has a serial number unseen in this catalog and crop, offset and
// red-eye data of the expected sizes. The getters after those checks discard their results; they
// run only so that a crash or out-of-bounds access in them shows up.
void checkTrusted(VQFileCatalog& catalog) {
    QSet<int> serials;
    for (int i = 0; i < catalog.fileCount(); ++i) {
        const VQFileCatalogEntryRef record = catalog.entryAtIndex(i);
        const QVariant serial = record->value(entryKey<kEntrySerialNumberKey>());
        // A missing serial, or one equal to an earlier entry's after toInt, counts as a failure.
        if (!serial.isValid() || serials.contains(serial.toInt()))
            failure("an entry has no serial number of its own");
        serials.insert(serial.toInt());
        if (catalog.getFileAttributeAtIndex(kCatalogAttrCrop, i).toByteArray().size() != 16 ||
            catalog.getFileAttributeAtIndex(kCatalogAttrOffset, i).toByteArray().size() != 8)
            failure("crop or offset data of the wrong size");
        for (const QVariant& spot : catalog.getFileImageRedEyeAtIndex(i))
            if (spot.toByteArray().size() != 16)
                failure("red-eye data of the wrong size");
        catalog.getFileImageCropAtIndex(i);
        catalog.getFileImageOffsetAtIndex(i);
        catalog.getFileImageCaptionsAtIndex(i);
        catalog.getTransformSummaryAtIndex(i);
        catalog.getFileNameAtIndex(i);
        catalog.getFileLocationAtIndex(i);
        catalog.getFileAttributeAtIndex(kCatalogAttrAdjustments, i);
    }
    catalog.getModifiedFileIndices();
    catalog.getSelectedIndices();
    catalog.getMarkedIndices();
}

// The record as bytes, with each caption's representation as it was read.
QByteArray archived(const VQFileCatalog& catalog) {
    QString error;
    const QByteArray bytes = Archiver::archivedData(catalog.encodedCatalog(), &error);
    if (bytes.isNull())
        failure("a catalog that was read does not write:", error);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*=false"));
    // Never destroyed: at exit it would outlive the platform's singletons.
    new QApplication(*argc, *argv);
    static TestHost host;
    preparePhotos();
    const QByteArray seeds = qgetenv("CATALOG_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty())
        writeSeeds(QString::fromLocal8Bit(seeds));
    return 0;
}

// Inputs that do not unarchive, or that do not decode to a map, are skipped as uninteresting
// rather than treated as failures.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const QVariant decoded = Unarchiver::unarchiveObject(input, &error);
    if (!error.isEmpty() || decoded.typeId() != QMetaType::QVariantMap)
        return 0;
    // Both documents share this name, so paths in the record resolve the same way on the first
    // read and on the read back.
    const QString documentName = QDir(fuzzFolder()).filePath(QStringLiteral("Catalog.lumisk"));
    QByteArray first;
    {
        CatalogDocument document;
        document.setFileName(documentName);
        VQFileCatalog& catalog = document.fileCatalog();
        catalog.decodeCatalog(decoded.toMap());
        checkTrusted(catalog);
        // Includes a mixed-case path, an absolute path on another volume and an empty path, to
        // cover the matching code with unusual names.
        for (const char* path : {"a.jpg", "x/a.JPG", "/Volumes/Backup/a.jpg", ""})
            catalog.matchesCriteria(QString::fromLatin1(path));
        // Archived before the extra entry is added, so the second block compares against the
        // record exactly as it was read.
        first = archived(catalog);
        // A new entry after the read takes a number nobody has.
        catalog.addImageEntry(Image(QImage(2, 2, QImage::Format_ARGB32)));
        checkTrusted(catalog);
    }
    {
        CatalogDocument document;
        document.setFileName(documentName);
        // `error` is still empty here, since a non-empty error earlier returned before this point.
        const QVariant again = Unarchiver::unarchiveObject(first, &error);
        if (!error.isEmpty())
            failure("a written catalog does not read:", error);
        document.fileCatalog().decodeCatalog(again.toMap());
        checkTrusted(document.fileCatalog());
        // Reading back the written record must archive to the same bytes.
        if (archived(document.fileCatalog()) != first)
            failure("the catalog changed on its way through a file");
    }
    // Lets events that the documents posted run now, while the application object still exists.
    QCoreApplication::processEvents();
    return 0;
}
