/*
 * A gtest fixture that builds a catalog document with its window controller, installs a master
 * template into the shared template library, fills the catalog with one-colour photos, answers the
 * print panel and reads the printed PDF back through poppler's command-line tools. SetUp clears
 * stored defaults and print settings, sets sequential arrangement, then creates the document and
 * links the controller; TearDown unlinks and deletes them in reverse. useTemplate and
 * useOldTemplate both go through install, which writes the file, rescans the library and binds a
 * TemplateMapper to the document. panel builds the dialog responder, and the pdf helpers parse
 * pdftoppm, pdfimages and pdfinfo output.
 */
#pragma once

// A catalog window over a document whose master is written by the template
// file code, printed through the real print panel answered by the dialog
// seam, and the printed PDF read back by poppler.

#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRectangleObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/ColorProfileHandle.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/printing/PrintInfo.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/ModalAlert.h"
#include "support/ImageReadBack.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline QString str(const char* text) {
    return QString::fromUtf8(text);
}

// A rectangle in page points, y downward.
struct Area {
    float x, y, width, height;
};

class PrintFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Every path helper writes into this folder, so a failed temporary directory ends the case
        // here.
        ASSERT_TRUE(folder.isValid());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Stored defaults outlive a case, so a default template, profile or text objects left by
        // an earlier case would otherwise reach this one.
        for (const char* key : {kDefaultTemplateFileNameKey, kPrefDefaultProfileKey,
                                kPrefActiveProfilesKey, kTemplateTextObjectsKey})
            defaults.removeObjectForKey(str(key));
        // Dropping these indexes puts the print options back to their unset state for each case.
        for (int index : {PrefLayoutScaleMode, PrefPrintUseProfile, PrefPrintBypassColorMatching,
                          PrefPrintExternalMatching, PrefPrintLimitEnabled, PrefPrintLimitType,
                          PrefPrintLimitResolution, PrefPrintMirroredEnabled,
                          PrefPrintSkipEmptyPrintAreasEnabled, PrefSimplifiedPrinting})
            host.settings.remove(index);
        // Sequential arrangement makes the marked photos fill the cells in catalog order, page
        // after page.
        host.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
        document = std::make_unique<CatalogDocument>();
        controller = new CatalogWindowController;
        // The link is made both ways, document to controller and controller to document; TearDown
        // undoes the first before deleting the controller.
        document->addWindowController(controller);
        controller->setDocument(document.get());
    }
    void TearDown() override {
        // The controller is detached before it is deleted, so the document keeps no pointer to it.
        // The document goes next, and drainEvents then runs queued events before the next case.
        document->removeWindowController(controller);
        delete controller;
        document.reset();
        drainEvents();
    }

    // Removes every installed template, those of earlier cases of the same
    // process included.
    static void emptyTemplateLibrary() {
        NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
        // The manager is one per process, so templates installed by earlier cases stay listed
        // until the folder is gone and a rescan has run.
        QDir(library->templatesFolderPath()).removeRecursively();
        library->scanForChanges();
        EXPECT_TRUE(library->templates().isEmpty());
    }

    // Installs the master: a page of `page` points with a photo cell on each
    // of `cells`, a print area on each of `areas` and a blue square on each of
    // `squares`.
    TemplateHandleRef useTemplate(const char* id, Size page, const QList<Area>& cells,
                                  const QList<Area>& areas = {}, const QList<Area>& squares = {}) {
        TemplateDocument templateDocument;
        templateDocument.setDocumentID(str(id));
        templateDocument.setDocName(str(id));
        PrintInfo info;
        info.setPaperName(str("Custom"));
        info.setPaperSize(page);
        templateDocument.setPrintInfo(info);
        // Squares are added before the cells and areas, so they come first in the document's
        // object list.
        for (const Area& a : squares) {
            const TMRectangleObjectRef square =
                TMRectangleObject::newTemplateObjectWithOriginSize({a.x, a.y}, {a.width, a.height});
            square->setFillState(true);
            square->setFillColor(Color::calibratedRGB(0, 0, 1));
            templateDocument.addObject(square);
        }
        for (const Area& a : cells)
            templateDocument.addObject(
                TMPhotoObject::newTemplateObjectWithOriginSize({a.x, a.y}, {a.width, a.height}));
        for (const Area& a : areas)
            templateDocument.addObject(TMPrintAreaObject::newTemplateObjectWithOriginSize(
                {a.x, a.y}, {a.width, a.height}));
        // The writer is called inside install before it returns, so capturing templateDocument by
        // reference is sound.
        return install(id, [&](const QString& path) {
            QString error;
            EXPECT_TRUE(
                templateDocument.writeToFileOfType(path, str(kTemplateDocumentType), &error))
                << error.toStdString();
        });
    }

    // A master of the older generation (a property list): a Letter page with
    // one photo cell.
    TemplateHandleRef useOldTemplate(const char* id) {
        return install(id, [](const QString& path) {
            // The page is 8.5 x 11 at 72 dpi, which is 612 x 792.
            const QVariantMap root{
                {str("name"), str("Old")},
                {str("pageDesc"), QVariantMap{{str("dpi"), 72.0},
                                              {str("width"), 8.5},
                                              {str("height"), 11.0},
                                              {str("name"), str("Letter")}}},
                {str("objects"),
                 QVariantList{QVariantMap{
                     {str("kind"), str("photo")},
                     {str("size"), QVariantMap{{str("width"), 2.0}, {str("height"), 3.0}}}}}}};
            QFile file(path);
            // ASSERT here only returns from the lambda; install still rescans and looks the
            // template up.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(PropertyList::toXml(root));
        });
    }

    template <class Write> TemplateHandleRef install(const char* id, Write write) {
        NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
        // The folder may have been removed by emptyTemplateLibrary, so it is made again before
        // writing.
        EXPECT_TRUE(QDir().mkpath(library->templatesFolderPath()));
        const QString path =
            QDir(library->templatesFolderPath()).filePath(str(id) + str(".vyxTemplate"));
        write(path);
        library->scanForChanges();
        // The bare id is tried first, then the file name with its extension.
        TemplateHandleRef master = library->templateWithID(str(id));
        if (!master)
            master = library->templateWithID(str(id) + str(".vyxTemplate"));
        EXPECT_TRUE(master);
        // The mapper works over the document's shared catalog, so photos added later are laid onto
        // this master.
        document->setTemplateMapper(
            std::make_shared<TemplateMapper>(master, document->sharedFileCatalog()));
        master->assertPageDescOnDocument(*document);
        return master;
    }

    // Photos of one colour each, marked as new photos are.
    void addPhotos(const QList<QColor>& colors, QSize size = {80, 120}) {
        // Each colour gives one solid picture of `size`, 80 x 120 by default.
        for (const QColor& color : colors) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(color);
            // fileCount() - 1 is taken as the entry just added, whose marker is then set.
            document->fileCatalog().addImageEntry(Image(picture));
            document->fileCatalog().setMarkerAtIndexTo(document->fileCatalog().fileCount() - 1,
                                                       true);
        }
        // Queued catalog updates run before the caller reads page counts.
        drainEvents();
    }

    // Waits until the interactive run has ended.
    bool waitForPrintEnd() {
        // The wait's own result is ignored; the check after drainEvents gives the answer, false
        // when the operation is still there.
        waitFor([this] { return !controller->printOperation(); });
        drainEvents();
        return !controller->printOperation();
    }

    // Print panel answers: `choose` works the accessory as a user would; the
    // job goes to `pdf` unless it is empty (then the panel is cancelled).
    ModalAlert::DialogResponder panel(const QString& pdf, std::function<void()> choose = nullptr) {
        // The responder keeps pdf and choose by value, since it runs later, when the controller
        // shows its dialog.
        return [this, pdf, choose](QDialog& dialog) {
            auto* printDialog = qobject_cast<QPrintDialog*>(&dialog);
            EXPECT_TRUE(printDialog);
            ++panelsShown;
            if (!printDialog)
                return int(QDialog::Rejected);
            // True only when the controller has an accessory view and it sits in the print
            // dialog's own window.
            accessoryInPanel = controller->printAccessoryView() &&
                               controller->printAccessoryView()->window() == printDialog->window();
            // choose runs before the answer, so whatever it sets in the accessory is in place when
            // the dialog is accepted.
            if (choose)
                choose();
            if (pdf.isEmpty())
                return int(QDialog::Rejected);
            // A non-empty output file name makes the QPrinter print to that file rather than a
            // device; a ".pdf" name gives PDF.
            printDialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        };
    }

    QString pdfPath(const char* name) const { return QDir(folder.path()).filePath(str(name)); }

    // The pages as pictures at `dpi`, rendered by poppler.
    QList<QImage> pdfPages(const QString& pdf, int dpi = 72) {
        // Page images of an earlier call are removed first, or a shorter PDF would be read back
        // with the old extra pages.
        const QString prefix = QDir(folder.path()).filePath(str("page"));
        for (const QString& old : QDir(folder.path()).entryList({str("page*.png")}))
            QFile::remove(QDir(folder.path()).filePath(old));
        const ToolRun poppler =
            runTool(str("pdftoppm"), {str("-r"), QString::number(dpi), str("-png"), pdf, prefix});
        EXPECT_EQ(poppler.exitCode, 0) << poppler.errors.toStdString();
        QList<QImage> pages;
        for (const QString& file :
             QDir(folder.path()).entryList({str("page*.png")}, QDir::Files, QDir::Name))
            pages.append(QImage(QDir(folder.path()).filePath(file)));
        return pages;
    }

    // Sizes of the PDF's images (pdfimages -list), page by page.
    QList<QSize> pdfImageSizes(const QString& pdf) {
        const ToolRun poppler = runTool(str("pdfimages"), {str("-list"), pdf});
        EXPECT_EQ(poppler.exitCode, 0) << poppler.errors.toStdString();
        QList<QSize> sizes;
        const QStringList lines = QString::fromUtf8(poppler.output).split('\n');
        // pdfimages -list starts with a header line and a dashed line, so rows start at index 2.
        for (qsizetype i = 2; i < lines.size(); ++i) {
            // simplified collapses the column padding so that split gives one field per column;
            // only "image" rows count, so mask rows are skipped.
            const QStringList fields = lines[i].simplified().split(' ');
            // page num type width height ...
            if (fields.size() > 4 && fields[2] == str("image"))
                sizes.append(QSize(fields[3].toInt(), fields[4].toInt()));
        }
        return sizes;
    }

    // pdfinfo's page count and the first page's size in points.
    std::pair<int, QSizeF> pdfInfo(const QString& pdf) {
        const ToolRun poppler = runTool(str("pdfinfo"), {pdf});
        EXPECT_EQ(poppler.exitCode, 0) << poppler.errors.toStdString();
        int pages = 0;
        QSizeF size;
        for (const QString& line : QString::fromUtf8(poppler.output).split('\n')) {
            // "Pages:" is six characters long; the rest is the count.
            if (line.startsWith(str("Pages:")))
                pages = line.mid(6).trimmed().toInt();
            if (line.startsWith(str("Page size:"))) {
                // After the ten characters of "Page size:", a line such as "612 x 792 pts
                // (letter)" splits into 612, x, 792, so parts 0 and 2 are width and height.
                const QStringList parts = line.mid(10).simplified().split(' ');
                if (parts.size() >= 3)
                    size = QSizeF(parts[0].toDouble(), parts[2].toDouble());
            }
        }
        return {pages, size};
    }

    // The size in points of every page, first to last (pdfinfo -f 1 -l N).
    QList<QSizeF> pdfPageSizes(const QString& pdf) {
        const int pages = pdfInfo(pdf).first;
        QList<QSizeF> sizes;
        // With no page, or pdfinfo failing, the list stays empty and the second run is skipped.
        if (pages < 1)
            return sizes;
        const ToolRun poppler =
            runTool(str("pdfinfo"), {str("-f"), str("1"), str("-l"), QString::number(pages), pdf});
        EXPECT_EQ(poppler.exitCode, 0) << poppler.errors.toStdString();
        // "Page    2 size: 612 x 792 pts (letter)"
        static const QRegularExpression line(
            str("^Page\\s+\\d+\\s+size:\\s+([0-9.]+)\\s+x\\s+([0-9.]+)"));
        for (const QString& text : QString::fromUtf8(poppler.output).split('\n')) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
        }
        return sizes;
    }

    TestHost host;
    QTemporaryDir folder;
    std::unique_ptr<CatalogDocument> document;
    CatalogWindowController* controller = nullptr;
    // Counted before the dialog type is checked, so a wrong dialog still counts as shown.
    int panelsShown = 0;
    bool accessoryInPanel = false;
};

// Each channel may differ by at most `tolerance`: (220, 20, 10) is near red (255, 0, 0) at 40,
// with differences 35, 20 and 10, but (200, 0, 0) is not, being 55 off.
inline bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
