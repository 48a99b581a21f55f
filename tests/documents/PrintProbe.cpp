// A print into a PDF file in a process of its own, for QuitTest to kill as the
// system kills the program (out of memory, a session that ends):
//   PrintProbe PDF
// lays out a photo and then a photo from the web whose server never answers,
// one a page, and prints them by the Print command, its panel answered with
// the PDF file. It says "waiting" once the web photo's page waits on it.
#include "PrintAreasLayout.h"
#include "documents/CatalogWindowController.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/ui/ModalAlert.h"
#include "support/LocalHttpServer.h"
#include "support/RetrieverHost.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: PDF\n");
        return 2;
    }
    RetrieverHost host;
    host.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
    LocalHttpServer web;
    LocalHttpServer::Reply never;
    never.hang = true;
    web.setReply("/late.png", never);
    auto document = std::make_unique<CatalogDocument>();
    auto* controller = new CatalogWindowController;
    controller->setDocument(document.get());
    QString error;
    if (!layOutOnPrintAreas(*document, QStringLiteral("one-area"), {240, 200}, {{10, 10, 100, 150}},
                            &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    addMarkedPhotos(document->fileCatalog(), {Qt::red});
    VQFileCatalog& photos = document->fileCatalog();
    photos.addURLEntry(QUrl(QString::fromLatin1(web.url("/late.png"))));
    photos.setMarkerAtIndexTo(photos.fileCount() - 1, true);

    const QString pdf = QString::fromLocal8Bit(argv[1]);
    ModalAlert::ScopedDialogResponder panel([pdf](QDialog& dialog) {
        auto* printDialog = qobject_cast<QPrintDialog*>(&dialog);
        if (!printDialog)
            return int(QDialog::Rejected);
        printDialog->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    controller->printDocument();
    QTimer asked;
    QObject::connect(&asked, &QTimer::timeout, [&] {
        if (web.requestCount("/late.png") == 0)
            return;
        asked.stop();
        std::printf("waiting\n");
        std::fflush(stdout);
    });
    asked.start(20);
    return application.exec();
}
