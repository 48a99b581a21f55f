// A print to disk in a process of its own, for PrintToDiskTest to kill as the
// system kills the program (out of memory, a session that ends):
//   PrintToDiskProbe FOLDER COUNTER PAGES
// lays out PAGES pages of two photos each and prints them to disk by the
// real job as PNG (pixels only) at 72 dpi into FOLDER, under numbers from the COUNTER file.
// It says "started" once the job runs and "written <count>" at its end; the
// job's error goes to standard error and ends it with status 1.
#include "PrintAreasLayout.h"
#include "layout/Exporter.h"
#include "layout/PrintToDiskJob.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/PreferenceIndex.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QEventLoop>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: FOLDER COUNTER PAGES\n");
        return 2;
    }
    TestHost host;
    host.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
    CatalogDocument document;
    QString error;
    if (!layOutOnPrintAreas(document, QStringLiteral("two-areas"), {240, 200},
                            {{10, 10, 100, 150}, {130, 10, 100, 150}}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const int pages = std::atoi(argv[3]);
    QList<QColor> colours;
    for (int i = 0; i < 2 * pages; ++i)
        colours.append(QColor::fromHsv(i * 360 / (2 * pages), 200, 220));
    addMarkedPhotos(document.fileCatalog(), colours);

    Exporter exporter;
    exporter.setActiveExporter(QStringLiteral("PNG"));
    // Pixels only: the same page gives the same bytes in every run.
    exporter.setCreatesEXIF(false);
    exporter.setCreatesThumbnail(false);
    exporter.setUsesColorSync(false);
    PrintToDiskJob::Settings settings;
    settings.folder = std::make_shared<const HeldFolder>(QString::fromLocal8Bit(argv[1]));
    settings.counterPath = QString::fromLocal8Bit(argv[2]);
    settings.baseName = QStringLiteral("Vyx_Photo");
    PrintToDiskJob job(*document.templateMapper(), document.fileCatalog(), exporter, settings);
    if (!job.refusal().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(job.refusal()));
        return 2;
    }
    QEventLoop loop;
    QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
    job.start();
    std::printf("started\n");
    std::fflush(stdout);
    loop.exec();
    if (!job.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(job.error()));
        return 1;
    }
    std::printf("written %d\n", int(job.writtenPaths().size()));
    return 0;
}
