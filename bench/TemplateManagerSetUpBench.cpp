// Opens the template manager window over a large templates folder and watches
// the main thread meanwhile: a 1 ms timer notes the longest gap between its
// ticks (the longest stall of the event loop, target under 50 ms) while the
// window sets itself up, and the time until the window shows is reported.
// Usage: bench/TemplateManagerSetUpBench [templates] (default 500).
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TemplateDocument.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateManagerWindowController.h"
#include "platform/printing/PrintInfo.h"
#include "support/CatalogViewSwitches.h"
#include "support/MainThreadGaps.h"
#include "support/TestHome.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kStallTargetMs = 50.0;

void writeTemplates(const QString& folder, int count) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Layout %1").arg(i, 4, 10, QLatin1Char('0'));
        TemplateDocument page;
        page.setDocumentID(name);
        page.setDocName(name);
        page.setDocCategory(QStringLiteral("Category %1").arg(i % 12));
        PrintInfo info;
        info.setPaperName(QStringLiteral("Custom"));
        info.setPaperSize({612, 792});
        page.setPrintInfo(info);
        for (int cell = 0; cell < 4; ++cell)
            page.addObject(TMPhotoObject::newTemplateObjectWithOriginSize(
                {float(36 + (cell % 2) * 280), float(36 + (cell / 2) * 360)}, {260, 340}));
        QString error;
        if (!page.writeToFileOfType(QDir(folder).filePath(name + QStringLiteral(".vyxTemplate")),
                                    QString::fromLatin1(kTemplateDocumentType), &error))
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(name), qPrintable(error));
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid() || !useHomeFolder(home.path()))
        return 2;
    QApplication app(argc, argv);
    TestHost host;
    CatalogViewSwitches services;
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 500;

    writeTemplates(NewTemplateManager::userTemplatesFolderPath(), count);
    // The application scans the folder while it launches, before the window is asked for.
    QElapsedTimer scan;
    scan.start();
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    const double scanMs = scan.nsecsElapsed() / 1e6;

    TemplateManagerWindowController controller;
    QElapsedTimer shown;
    MainThreadGaps gaps(1);
    shown.start();
    QElapsedTimer activation;
    activation.start();
    controller.activate();
    const double activateMs = activation.nsecsElapsed() / 1e6;
    gaps.start(activateMs);
    while (!controller.window()->isVisible())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double shownMs = shown.nsecsElapsed() / 1e6;
    // Painting the first frame of the shown window belongs to the set-up too.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    gaps.stop();
    const double longestStallMs = gaps.longestMs();

    std::printf("templates %lld, folder scan %.1f ms\n",
                static_cast<long long>(library->templates().size()), scanMs);
    std::printf("activate %.1f ms, shown after %.1f ms\n", activateMs, shownMs);
    std::printf("longest main-thread stall %.1f ms (target under %.0f ms): %s\n", longestStallMs,
                kStallTargetMs, longestStallMs < kStallTargetMs ? "met" : "MISSED");
    return longestStallMs < kStallTargetMs ? 0 : 1;
}
