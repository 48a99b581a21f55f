// Opening a catalog document: the document's file read back into a document
// with its window shown, as the program opens it, for catalogs of 1,000 and
// 10,000 photos, each photo a file of its own, its thumbnail kept in the file.
// Nothing about a photo should cost more for being one of many: the processor
// time per photo at 10,000 within 1.1 x that at 1,000. The least of the runs
// counts. Exit status 1 when the target is missed, 2 when a catalog did not
// open whole. Run on one core:
//   taskset -c 0 bench/CatalogOpenBench [small large runs] (default 1000 10000 3)
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "platform/graphics/Image.h"
#include "support/BenchProgram.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The file of a catalog document holding the photos with their thumbnails,
// as a catalog whose window has shown them is saved.
QByteArray catalogFile(const QStringList& photos, const QString& documentPath) {
    CatalogDocument document;
    document.setFileName(documentPath);
    VQFileCatalog& catalog = document.fileCatalog();
    for (const QString& path : photos)
        if (!catalog.addFileEntry(path))
            return {};
    for (int i = 0; i < catalog.fileCount(); ++i)
        catalog.setFileAttributeAtIndexToValue(
            kCatalogAttrThumbnail, i,
            QVariant::fromValue(
                catalog.getThumbnailImageFromPathWithRotationWithLock(photos[i], 0, false)));
    QCoreApplication::processEvents();
    return document.dataOfType(QString::fromLatin1(kCatalogDocumentType));
}

// Processor seconds per photo of opening the file with its window, the least
// of the runs; nothing when a catalog did not open whole.
std::optional<double> secondsPerPhotoToOpen(const QByteArray& file, const QString& documentPath,
                                            int photos, int runs) {
    double least = 0;
    for (int run = 0; run < runs; ++run) {
        const double start = threadSeconds();
        {
            CatalogDocument document;
            document.setFileName(documentPath);
            if (!document.loadDataOfType(file, QString::fromLatin1(kCatalogDocumentType)))
                return std::nullopt;
            document.makeWindowControllers();
            document.showWindows();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (document.fileCatalog().fileCount() != photos)
                return std::nullopt;
            const double seconds = (threadSeconds() - start) / photos;
            least = run == 0 ? seconds : std::min(least, seconds);
        }
        QCoreApplication::processEvents();
    }
    return least;
}

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    TestHost host;
    const int small = program.count(1, 1000);
    const int large = program.count(2, 10000);
    const int runs = program.count(3, 3);

    QTemporaryDir folder;
    std::printf("Writing %d small photos...\n", large);
    const QStringList photos = writeSyntheticPhotos(QDir(folder.path()), large, 160, 120);
    if (photos.size() != large)
        return 2;
    const QString documentPath = QDir(folder.path()).filePath(QStringLiteral("Catalog.lumisk"));
    double perPhoto[2] = {0, 0};
    const int counts[2] = {small, large};
    for (int i = 0; i < 2; ++i) {
        const QByteArray file = catalogFile(photos.first(counts[i]), documentPath);
        const std::optional<double> seconds =
            file.isEmpty() ? std::nullopt
                           : secondsPerPhotoToOpen(file, documentPath, counts[i], runs);
        if (!seconds) {
            std::printf("the catalog of %d photos did not open whole\n", counts[i]);
            return 2;
        }
        perPhoto[i] = *seconds;
        std::printf("opening a catalog of %d photos: %.1f us of processor time per photo\n",
                    counts[i], *seconds * 1e6);
    }
    const double ratio = perPhoto[1] / perPhoto[0];
    std::printf("per photo at %d: %.2f x that at %d (target 1.1)\n", large, ratio, small);
    return ratio <= 1.1 ? 0 : 1;
}
