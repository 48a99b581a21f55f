// A user's session with a photo catalog, through the application's own menus:
// a new catalog, photos added from the open panel and one dropped from a file
// manager, printed to disk, saved under a name, closed and opened again.
#include "CatalogThumbnails.h"
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "SessionWindows.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "documents/LayoutPanelView.h"
#include "documents/TemplateSelectorWindowController.h"
#include "framework/editor/ToolPaletteController.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateView.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DragReferences.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Toolbar.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "support/LocalHttpServer.h"
#include "support/MasterTemplates.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromLatin1(text);
}

QStringList paths(VQFileCatalog& catalog) {
    QStringList list;
    for (int i = 0; i < catalog.fileCount(); ++i)
        list << catalog.getFileAttributeAtIndex(kCatalogAttrPath, i).toString();
    return list;
}

// A 300 x 200 page with photo cells of 120 x 160 points at these left edges,
// each in a print area when asked.
TemplateHandleRef installTemplate(const char* id, const QList<float>& cells,
                                  bool printAreas = false) {
    QList<MasterCell> made;
    for (float x : cells)
        made.append({Rect(x, 20, 120, 160),
                     printAreas ? std::optional(Rect(x - 8, 12, 136, 176)) : std::nullopt});
    return installMasterTemplate(str(id), {300, 200}, made);
}

bool nearColor(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// Drops the file on the window's main view as a file manager does: a URI list.
bool dropAsFileManager(CatalogWindowController& controller, const QString& path) {
    QWidget* window = controller.window();
    const QPoint at = controller.mainView()->mapTo(window, controller.mainView()->rect().center());
    QMimeData data;
    data.setData(str("text/uri-list"), QUrl::fromLocalFile(path).toEncoded() + "\r\n");
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

// The cells the grid lays out, each found again under its own centre.
int gridCells(const VQFileCatalogView& grid) {
    int count = 0;
    for (;; ++count) {
        const Rect cell = grid.getCellRectAtIndex(count);
        const Point centre{cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2};
        if (cell.width() <= 0 || grid.cellIndexUnderPoint(centre) != count)
            return count;
    }
}

// The library outlives a case: a case that fills it leaves it empty, as the
// others expect.
// Answers the template chooser as the user does: a click on the template's
// cell, then OK.
ModalAlert::DialogResponder pickTemplate(const char* id) {
    return [id](QDialog& dialog) {
        auto* chooser =
            qobject_cast<TemplateSelectorWindowController*>(WindowController::forWindow(&dialog));
        EXPECT_NE(chooser, nullptr);
        if (!chooser || !chooser->matrix())
            return int(QDialog::Rejected);
        dialog.show();
        QCoreApplication::processEvents();
        TemplateButtonMatrix& matrix = *chooser->matrix();
        for (int i = 0; i < matrix.cells().size(); ++i)
            if (matrix.cells()[i].documentID() == str(id)) {
                const int columns = matrix.numberOfColumns();
                QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier,
                                  matrix.cellFrameAtRowColumn(i / columns, i % columns).center());
            }
        chooser->acceptButton()->click();
        return dialog.result();
    };
}

QAction* toolbarItem(CatalogWindowController& controller, const char* identifier) {
    Toolbar* toolbar = Toolbar::toolbarOfWindow(controller.window());
    return toolbar ? toolbar->itemWithIdentifier(str(identifier)) : nullptr;
}

// A small JPEG photo of each colour in the folder, named after the colour.
void writePhotos(const QTemporaryDir& folder, const QList<QColor>& colors, QStringList* photos) {
    for (const QColor& color : colors) {
        *photos << folder.filePath(color.name().mid(1) + str(".jpg"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(photos->last(), "JPEG"));
    }
}

bool showsAnyOf(const QImage& shot, const QList<QPoint>& spots, const QList<QColor>& colors) {
    return std::all_of(spots.begin(), spots.end(), [&](const QPoint& spot) {
        return std::any_of(colors.begin(), colors.end(),
                           [&](const QColor& c) { return nearColor(shot.pixelColor(spot), c); });
    });
}

// File > Save As… to the path, File > Close, then File > Open… of the same
// file: the reopened catalog, or a failed assertion.
void saveCloseAndReopen(MainMenu& menu, const QString& saved, CatalogDocument** reopened) {
    *reopened = nullptr;
    {
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
            EXPECT_EQ(request.kind, ModalAlert::PanelRequest::Kind::Save);
            return QStringList{saved};
        });
        ASSERT_TRUE(choose(menu, "saveDocumentAs:"));
        ASSERT_EVENTUALLY(QFileInfo::exists(saved));
    }
    ASSERT_TRUE(choose(menu, "performClose:"));
    ASSERT_EVENTUALLY(DocumentController::sharedDocumentController().documents().isEmpty());
    {
        ModalAlert::ScopedPanelResponder panel(
            [&](const ModalAlert::PanelRequest&) { return QStringList{saved}; });
        ASSERT_TRUE(choose(menu, "openDocument:"));
    }
    *reopened = frontCatalog();
    ASSERT_NE(*reopened, nullptr);
}

} // namespace

TEST(CatalogSession, NewCatalogAddDropPrintToDiskSaveCloseAndOpenThroughTheMenus) {
    TestHome account;
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    MainMenu& menu = *delegate.mainMenu();
    QTemporaryDir folder;
    QStringList photos;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
        photos << folder.filePath(str(name));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(photos.last(), "JPEG"));
    }

    const std::shared_ptr<TemplateHandle> printMaster = installPrintAreaMaster(str("Session"));
    ASSERT_TRUE(printMaster);

    ASSERT_TRUE(choose(menu, "newCatalogDocument:"));
    CatalogDocument* document = frontCatalog();
    ASSERT_NE(document, nullptr);
    activate(controllerOf(document)->window());
    auto* controller = controllerOf(document);
    ASSERT_NE(controller, nullptr);

    // Photos > Add Photos…, the panel answered with the three JPEGs.
    {
        ModalAlert::ScopedPanelResponder panel(
            [&](const ModalAlert::PanelRequest&) { return photos; });
        ASSERT_TRUE(choose(menu, "addFiles:"));
    }
    // The files arrive through the window's deferred-open timer.
    EXPECT_EVENTUALLY(paths(document->fileCatalog()) == photos);
    // The drawer's grid shows a thumbnail of each.
    VQFileCatalogView* grid = controller->fileCatalogScrollView()->fileCatalogView();
    EXPECT_EVENTUALLY(gridCells(*grid) == 3);
    ASSERT_EVENTUALLY(allThumbnailsLoaded(document->fileCatalog()));
    EXPECT_FALSE(controller->getCatalogDrawer()->isHidden()) << "the drawer opens by default";

    // One more photo dragged in from a file manager lands at the end.
    const QString dropped = folder.filePath(str("four.jpg"));
    {
        QImage picture(48, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        ASSERT_TRUE(picture.save(dropped, "JPEG"));
    }
    ASSERT_TRUE(dropAsFileManager(*controller, dropped));
    ASSERT_EVENTUALLY(document->fileCatalog().fileCount() == 4);
    photos << dropped;
    EXPECT_EQ(paths(document->fileCatalog()), photos);
    EXPECT_EVENTUALLY(gridCells(*grid) == 4);

    const std::shared_ptr<TemplateHandle> master = document->templateMapper()->masterTemplate();
    ASSERT_TRUE(master);
    EXPECT_EQ(master->documentID(), str("Session"));
    const QString masterPath = master->path();

    // File > Print to Disk…: one image per page's print area, one photo a page.
    QTemporaryDir printed;
    {
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
            EXPECT_TRUE(request.chooseDirectories);
            return QStringList{printed.path()};
        });
        ASSERT_TRUE(choose(menu, "printToDisk:"));
        EXPECT_EVENTUALLY(QDir(printed.path()).entryInfoList(QDir::Files).size() == 4);
        // The batch runs as the document's job; the menus wait for its end.
        EXPECT_EVENTUALLY(!document->runningJob());
    }
    const QFileInfoList images = QDir(printed.path()).entryInfoList(QDir::Files, QDir::Name);
    ASSERT_EQ(images.size(), 4);
    for (const QFileInfo& image : images) {
        QImageReader reader(image.filePath());
        EXPECT_TRUE(reader.size().isValid()) << image.fileName().toStdString();
        EXPECT_TRUE(image.fileName().startsWith(str("Vyx_Photo_")))
            << image.fileName().toStdString();
    }

    // File > Save As…, then File > Close.
    const QString saved =
        folder.filePath(str("Trip.") + CatalogDocument::documentType().extensions.first());
    // File > Open… brings the same photos back in order, on the same master.
    CatalogDocument* reopened = nullptr;
    ASSERT_NO_FATAL_FAILURE(saveCloseAndReopen(menu, saved, &reopened));
    EXPECT_EQ(paths(reopened->fileCatalog()), photos);
    const std::shared_ptr<TemplateHandle> reopenedMaster = reopened->masterTemplate();
    EXPECT_EQ(reopenedMaster ? reopenedMaster->path() : QString(), masterPath);
    EXPECT_EQ(reopenedMaster ? reopenedMaster->documentID() : QString(), str("Session"));
    closeEveryDocument();
}

TEST(CatalogSession, TheLayoutPanelShowsPhotosInTheCellsOfTheChosenTemplate) {
    TestHome account;
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    MainMenu& menu = *delegate.mainMenu();
    EmptyLibraryAtEnd emptyLibraryAtEnd;
    // New catalogs start on a one-cell template; the user picks the two-cell one.
    const TemplateHandleRef oneCell = installTemplate("OneCell", {90});
    ASSERT_TRUE(oneCell);
    NewTemplateManager::sharedTemplateManager()->setDefaultTemplate(oneCell);
    ASSERT_TRUE(installTemplate("TwoCells", {20, 160}));
    QTemporaryDir folder;
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue};
    QStringList photos;
    ASSERT_NO_FATAL_FAILURE(writePhotos(folder, colors, &photos));

    ASSERT_TRUE(choose(menu, "newCatalogDocument:"));
    CatalogDocument* document = frontCatalog();
    ASSERT_NE(document, nullptr);
    activate(controllerOf(document)->window());
    auto* controller = controllerOf(document);
    ASSERT_NE(controller, nullptr);
    {
        ModalAlert::ScopedPanelResponder panel(
            [&](const ModalAlert::PanelRequest&) { return photos; });
        ASSERT_TRUE(choose(menu, "addFiles:"));
    }
    // The files arrive through the window's deferred-open timer.
    ASSERT_EVENTUALLY(document->fileCatalog().fileCount() == 3);

    // The window does not lay out its panel area yet: give it one.
    controller->mainView()->setGeometry(0, 0, 700, 500);
    controller->mainView()->show();
    ASSERT_TRUE(choose(menu, "switchViewFromMenu:", CatalogWindowController::LayoutPanel));
    ASSERT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    auto* panel = qobject_cast<LayoutPanelView*>(controller->activeViewPanel()->panelView());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->templateView(), nullptr);
    EXPECT_EQ(panel->templateView()->renderer().templateHandle(), oneCell);

    // Templates…: the user clicks the test template's cell and OK.
    {
        ModalAlert::ScopedDialogResponder sheet(pickTemplate("TwoCells"));
        CommandResponder* target = Commands::targetForAction(str("chooseTemplate:"));
        ASSERT_NE(target, nullptr);
        target->performAction(str("chooseTemplate:"), nullptr);
    }
    ASSERT_EVENTUALLY(document->masterTemplate() &&
                      document->masterTemplate()->documentID() == str("TwoCells"));

    TemplateView* page = panel->templateView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->renderer().templateHandle(), document->masterTemplate());
    // A page smaller than the panel: at its own size, centred (to the point:
    // an odd margin splits either way).
    EXPECT_EQ(page->size(), QSize(300, 200));
    EXPECT_NEAR(page->x(), (panel->width() - 300) / 2.0, 0.5);
    EXPECT_NEAR(page->y(), (panel->height() - 200) / 2.0, 0.5);
    // The cells fill as the photos' pictures arrive.
    for (const QPoint centre : {QPoint(80, 100), QPoint(220, 100)}) {
        const auto seen = [&] { return page->grab().toImage().pixelColor(centre); };
        EXPECT_EVENTUALLY(std::any_of(colors.begin(), colors.end(),
                                      [&](const QColor& c) { return nearColor(seen(), c); }))
            << seen().name().toStdString() << " at " << centre.x();
    }
    closeEveryDocument();
}

// A new catalog has no layout until something asks for one: a template dropped
// on its photograph panel still becomes its master, and Undo goes back to the
// template the catalog started on.
TEST(CatalogSession, ATemplateDroppedOnTheNewCatalogsPhotographBecomesItsMaster) {
    TestHome account;
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    MainMenu& menu = *delegate.mainMenu();
    EmptyLibraryAtEnd emptyLibraryAtEnd;
    const TemplateHandleRef startedOn = installTemplate("OneCell", {90});
    ASSERT_TRUE(startedOn);
    NewTemplateManager::sharedTemplateManager()->setDefaultTemplate(startedOn);
    const TemplateHandleRef dropped = installTemplate("TwoCells", {20, 160});
    ASSERT_TRUE(dropped);

    ASSERT_TRUE(choose(menu, "newCatalogDocument:"));
    CatalogDocument* document = frontCatalog();
    ASSERT_NE(document, nullptr);
    auto* controller = controllerOf(document);
    ASSERT_NE(controller, nullptr);
    activate(controller->window());
    ASSERT_EQ(controller->currentViewTag(), CatalogWindowController::PhotographPanel);
    QWidget* photograph = controller->activeViewPanel()->panelView();
    photograph->resize(400, 300);

    QMimeData data;
    Pasteboard::setPropertyListForType(data, str("TwoCells"),
                                       str(kDragDropInstalledTemplatePboardType));
    const QPoint at = photograph->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(photograph, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(photograph, &drop);
    QCoreApplication::processEvents();

    EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    EXPECT_EQ(document->masterTemplate(), dropped);
    auto* layout = qobject_cast<LayoutPanelView*>(controller->activeViewPanel()->panelView());
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(layout->templateView(), nullptr);
    EXPECT_EQ(layout->templateView()->renderer().templateHandle(), dropped);
    // One step, with the panel switch the drop brings.
    UndoManager* undo = document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(document->masterTemplate(), startedOn);
    EXPECT_FALSE(undo->canUndo());

    closeEveryDocument();
}

TEST(CatalogSession, ToolbarsGridLayoutPrintsAndReopenEndToEnd) {
    TestHome account;
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    MainMenu& menu = *delegate.mainMenu();
    EmptyLibraryAtEnd emptyLibraryAtEnd;
    const TemplateHandleRef oneCell = installTemplate("OneCell", {90});
    ASSERT_TRUE(oneCell);
    NewTemplateManager::sharedTemplateManager()->setDefaultTemplate(oneCell);
    ASSERT_TRUE(installTemplate("TwoAreas", {20, 160}, true));
    QTemporaryDir folder;
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue};
    QStringList photos;
    ASSERT_NO_FATAL_FAILURE(writePhotos(folder, colors, &photos));

    ASSERT_TRUE(choose(menu, "newCatalogDocument:"));
    CatalogDocument* document = frontCatalog();
    ASSERT_NE(document, nullptr);
    activate(controllerOf(document)->window());
    auto* controller = controllerOf(document);
    ASSERT_NE(controller, nullptr);
    controller->window()->resize(1000, 700);
    controller->mainView()->setGeometry(0, 0, 700, 500);
    controller->mainView()->show();
    ASSERT_EQ(controller->currentViewTag(), CatalogWindowController::PhotographPanel);
    QWidget* photoPanel = controller->activeViewPanel()->panelView();
    const QImage emptyPanel = photoPanel->grab().toImage();

    // The photograph toolbar's Add, answered with the three JPEGs.
    {
        QAction* add = toolbarItem(*controller, "photodoctoolbar.add");
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(add->isEnabled());
        ModalAlert::ScopedPanelResponder panel(
            [&](const ModalAlert::PanelRequest&) { return photos; });
        add->trigger();
    }
    VQFileCatalog& catalog = document->fileCatalog();
    // The files arrive through the window's deferred-open timer.
    ASSERT_EVENTUALLY(paths(catalog) == photos);
    ASSERT_EVENTUALLY(allThumbnailsLoaded(catalog));

    // A selection made by the catalog alone re-enables the rotate item.
    QAction* rotate = toolbarItem(*controller, "photodoctoolbar.rotateCW");
    ASSERT_NE(rotate, nullptr);
    // The items follow through the notification queue.
    catalog.clearSelection();
    EXPECT_EVENTUALLY(!rotate->isEnabled());
    catalog.setSelectionAtIndex(2);
    EXPECT_EVENTUALLY(rotate->isEnabled());
    catalog.clearSelection();
    EXPECT_EVENTUALLY(!rotate->isEnabled());

    // Becoming main again refreshes the items too.
    rotate->setEnabled(true);
    {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QCoreApplication::processEvents();
        MainWindowTracker::sharedTracker().update();
        QCoreApplication::processEvents();
    }
    activate(controllerOf(document)->window());
    EXPECT_EVENTUALLY(!rotate->isEnabled());

    // A click on the second thumbnail shows that photo in the photograph panel.
    VQFileCatalogView* grid = controller->fileCatalogScrollView()->fileCatalogView();
    const Rect cell = grid->getCellRectAtIndex(1);
    const Rect centre{cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2, 0, 0};
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                      grid->widgetRectFromBounds(centre).topLeft().toPoint());
    EXPECT_EVENTUALLY(catalog.getSelectedIndices() == QList<int>{1});
    EXPECT_EVENTUALLY(rotate->isEnabled());
    const auto shownCentre = [&] {
        const QImage shown = photoPanel->grab().toImage();
        return shown.pixelColor(shown.rect().center());
    };
    EXPECT_EVENTUALLY(nearColor(shownCentre(), Qt::green)) << shownCentre().name().toStdString();
    EXPECT_PICTURES_DIFFER(photoPanel->grab().toImage(), emptyPanel);

    // View > Layout, then the layout toolbar's Templates: the two-cell template.
    ASSERT_TRUE(choose(menu, "switchViewFromMenu:", CatalogWindowController::LayoutPanel));
    ASSERT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    auto* panel = qobject_cast<LayoutPanelView*>(controller->activeViewPanel()->panelView());
    ASSERT_NE(panel, nullptr);
    {
        QAction* templates = toolbarItem(*controller, "layoutdoctoolbar.templateselector");
        ASSERT_NE(templates, nullptr);
        ASSERT_TRUE(templates->isEnabled());
        ModalAlert::ScopedDialogResponder sheet(pickTemplate("TwoAreas"));
        templates->trigger();
    }
    ASSERT_EVENTUALLY(document->masterTemplate() &&
                      document->masterTemplate()->documentID() == str("TwoAreas"));
    // Print to Disk needs print areas: it follows the master through Undo and Redo.
    QAction* toDisk = toolbarItem(*controller, "layoutdoctoolbar.printToDisk");
    ASSERT_NE(toDisk, nullptr);
    EXPECT_EVENTUALLY(toDisk->isEnabled());
    ASSERT_TRUE(choose(menu, "undo:"));
    EXPECT_EVENTUALLY(document->masterTemplate()->documentID() == str("OneCell"));
    EXPECT_EVENTUALLY(!toDisk->isEnabled());
    ASSERT_TRUE(choose(menu, "redo:"));
    ASSERT_EVENTUALLY(document->masterTemplate()->documentID() == str("TwoAreas"));
    EXPECT_EVENTUALLY(toDisk->isEnabled());
    // Print follows the marked photos, whichever way they change.
    QAction* print = toolbarItem(*controller, kToolbarPrintItemIdentifier);
    ASSERT_NE(print, nullptr);
    const QList<int> marked = catalog.getMarkedIndices();
    for (int index : marked)
        catalog.clearMarkerAtIndex(index);
    EXPECT_EVENTUALLY(!print->isEnabled());
    EXPECT_EVENTUALLY(!toDisk->isEnabled());
    for (int index : marked)
        catalog.setMarkerAtIndex(index);
    EXPECT_EVENTUALLY(print->isEnabled());
    TemplateView* page = panel->templateView();
    ASSERT_NE(page, nullptr);
    EXPECT_EVENTUALLY(
        showsAnyOf(page->grab().toImage(), {QPoint(80, 100), QPoint(220, 100)}, colors));
    // And so does the window, which draws the page inside the panel.
    const QPoint pageInWindow = page->mapTo(page->window(), QPoint(0, 0));
    EXPECT_EVENTUALLY(showsAnyOf(page->window()->grab().toImage(),
                                 {pageInWindow + QPoint(80, 100), pageInWindow + QPoint(220, 100)},
                                 colors));

    if (const QByteArray shot = qgetenv("LUMISK_SCREENSHOT"); !shot.isEmpty()) {
        activate(controllerOf(document)->window());
        QTest::qWait(500);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    }

    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    const int pages = mapper->pageCount();
    ASSERT_GE(pages, 2) << "three photos on two cells a page";

    // Print to Disk: one image per print area of each page.
    QTemporaryDir printed;
    {
        ModalAlert::ScopedPanelResponder chooser(
            [&](const ModalAlert::PanelRequest&) { return QStringList{printed.path()}; });
        ASSERT_TRUE(choose(menu, "printToDisk:"));
        EXPECT_EVENTUALLY(QDir(printed.path()).entryInfoList(QDir::Files).size() == pages * 2);
        // The batch runs as the document's job; the menus wait for its end.
        EXPECT_EVENTUALLY(!document->runningJob());
    }
    const QFileInfoList images = QDir(printed.path()).entryInfoList(QDir::Files, QDir::Name);
    EXPECT_EQ(images.size(), pages * 2);
    for (const QFileInfo& image : images) {
        QImageReader reader(image.filePath());
        EXPECT_TRUE(reader.size().isValid()) << image.fileName().toStdString();
    }

    // Print…: the print panel sends the pages to a PDF.
    const QString pdf = folder.filePath(str("pages.pdf"));
    {
        ModalAlert::ScopedDialogResponder printPanel([&](QDialog& dialog) {
            auto* print = qobject_cast<QPrintDialog*>(&dialog);
            EXPECT_NE(print, nullptr);
            if (!print)
                return int(QDialog::Rejected);
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(choose(menu, "printDocument:"));
        ASSERT_EVENTUALLY(controller->printOperation() == nullptr);
    }
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5).startsWith("%PDF-"));

    // Save As, close, Open: the same entries, master, panel and page.
    mapper->setCurrentPageNum(1);
    ASSERT_EQ(mapper->currentPageNum(), 1);
    const QString saved =
        folder.filePath(str("Session.") + CatalogDocument::documentType().extensions.first());
    CatalogDocument* reopened = nullptr;
    ASSERT_NO_FATAL_FAILURE(saveCloseAndReopen(menu, saved, &reopened));
    EXPECT_EQ(paths(reopened->fileCatalog()), photos);
    ASSERT_TRUE(reopened->masterTemplate());
    EXPECT_EQ(reopened->masterTemplate()->documentID(), str("TwoAreas"));
    EXPECT_EQ(reopened->currentPanel(), int(CatalogWindowController::LayoutPanel));
    EXPECT_EQ(reopened->templateMapper()->currentPageNum(), 1);
    closeEveryDocument();
}

TEST(CatalogSession, AddURLTakesAnAddressInASheetAndTheFetchedPhotoArrives) {
    TestHome account;
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    ModalAlert::setDialogResponder({});
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    MainMenu& menu = *delegate.mainMenu();
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    LocalHttpServer::Reply photo;
    photo.contentType = "image/png";
    {
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QBuffer buffer(&photo.body);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    server.setReply("/photos/red.png", photo);
    const QString address = QString::fromLatin1(server.url("/photos/red.png"));

    ASSERT_TRUE(choose(menu, "newCatalogDocument:"));
    CatalogDocument* document = frontCatalog();
    ASSERT_NE(document, nullptr);
    activate(controllerOf(document)->window());
    auto* controller = controllerOf(document);
    ASSERT_NE(controller, nullptr);
    QWidget* window = controller->window();

    // Photos > Add URL…: a sheet on the catalog window, OK off while the field is empty.
    ASSERT_TRUE(choose(menu, "addURL:"));
    QPointer<QDialog> sheet = window->findChild<QDialog*>(str("URLLocator"));
    ASSERT_FALSE(sheet.isNull());
    ASSERT_EVENTUALLY(sheet->isVisible());
    EXPECT_TRUE(ModalAlert::hasAttachedSheet(window));
    auto* field = sheet->findChild<QLineEdit*>(str("urlTextField"));
    ASSERT_NE(field, nullptr);
    QPushButton* ok = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->isDefault())
            ok = button;
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(field, address);
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);

    // The address becomes the catalog's one entry, and its thumbnail the served picture.
    ASSERT_EVENTUALLY(document->fileCatalog().fileCount() == 1);
    VQFileCatalog& catalog = document->fileCatalog();
    EXPECT_TRUE(catalog.getFileAttributeAtIndex(kCatalogAttrIsURL, 0).toBool());
    EXPECT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrURL, 0).toUrl(), QUrl(address));
    // The grid shows it: a placeholder first, then the picture the loader fetched.
    VQFileCatalogView* grid = controller->fileCatalogScrollView()->fileCatalogView();
    ASSERT_EVENTUALLY(gridCells(*grid) == 1);
    const auto showsRed = [&] {
        const QImage thumbnail =
            catalog.getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).value<Image>().toQImage();
        return !thumbnail.isNull() &&
               nearColor(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2),
                         Qt::red);
    };
    ASSERT_EVENTUALLY(showsRed());
    EXPECT_EQ(server.requestCount("/photos/red.png"), 1);
    // The sheet is gone, and so is its window.
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(window));
    ASSERT_EVENTUALLY(sheet.isNull());

    closeEveryDocument();
}

// The untitled catalog window is drawn before the palettes open and the rest
// of launch runs, which follows as soon as the application waits.
TEST(CatalogSession, TheFirstWindowIsDrawnBeforeThePalettesOpen) {
    TestHome account;
    DocumentController::sharedDocumentController().registerDocumentType(
        CatalogDocument::documentType());
    ToolPaletteController* tools = ToolPaletteController::sharedToolPaletteController();
    tools->close();
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    struct FirstDrawing : QObject {
        bool seen = false, launched = false, toolsShown = false;
        const AppDelegate* delegate = nullptr;
        ToolPaletteController* tools = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (!seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
                qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
                seen = true;
                launched = delegate->launchComplete();
                toolsShown = tools->isActivated();
            }
            return false;
        }
    } first;
    first.delegate = &delegate;
    first.tools = tools;
    qApp->installEventFilter(&first);
    bool toolsShownAtLaunch = false;
    QTimer poll;
    poll.callOnTimeout([&] {
        if (!delegate.launchComplete())
            return;
        poll.stop();
        toolsShownAtLaunch = tools->isActivated();
        QCoreApplication::quit();
    });
    poll.start(5);

    EXPECT_EQ(delegate.applicationMain({}), 0);

    qApp->removeEventFilter(&first);
    ASSERT_TRUE(first.seen);
    EXPECT_FALSE(first.launched);
    EXPECT_FALSE(first.toolsShown);
    EXPECT_TRUE(toolsShownAtLaunch);
}

// On a first launch the settings ask for the default printer's paper, which
// loads the printing system, only once the first window is drawn; the page
// size they keep is that paper all the same.
TEST(CatalogSession, TheFirstWindowDoesNotWaitForThePrintingSystem) {
    TestHome account;
    DocumentController::sharedDocumentController().registerDocumentType(
        CatalogDocument::documentType());
    UserDefaults settings(account.path() + QStringLiteral("/settings.plist"));
    auto environment = std::make_unique<FakeEnvironment>();
    FakeEnvironment* system = environment.get();
    system->paper = {595, 842}; // an A4 printer where sizes show in inches
    AppDelegate delegate(std::move(environment), &settings);
    struct FirstDrawing : QObject {
        bool seen = false;
        int paperAsked = -1;
        const FakeEnvironment* system = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (!seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
                qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
                seen = true;
                paperAsked = system->paperAsked;
            }
            return false;
        }
    } first;
    first.system = system;
    qApp->installEventFilter(&first);
    QTimer poll;
    poll.callOnTimeout([&] {
        if (!delegate.launchComplete())
            return;
        poll.stop();
        QCoreApplication::quit();
    });
    poll.start(5);

    EXPECT_EQ(delegate.applicationMain({}), 0);

    qApp->removeEventFilter(&first);
    ASSERT_TRUE(first.seen);
    EXPECT_EQ(first.paperAsked, 0);
    EXPECT_EQ(system->paperAsked, 1);
    EXPECT_EQ(sizeFromString(settings.stringForKey(QStringLiteral("prefTemplatePageSizeKey"))),
              sizeFromString(stringFromSize({595 / 72.0f, 842 / 72.0f})));
}
