// The layout panel over a document's layout: where the page goes, which
// notifications it follows, clearing cells, templates dropped on it and the
// property texts it draws from a photo's file.
#include "PrintFixture.h"
#include "catalog/ExifFixtures.h"
#include "catalog/ImageFixtures.h"

#include "documents/LayoutPanelView.h"
#include "framework/model/TMCaptionObject.h"
#include "framework/model/TMTextObject.h"
#include "layout/TemplateView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/Pasteboard.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QTest>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter is installed at construction, so counting starts at once; Qt drops a filter when
    // its object is destroyed, so a counter scoped inside a loop iteration counts only that
    // iteration's paints.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every event go on to the widget, so counting never changes what is
        // drawn.
        return false;
    }
};

// The drag data carries only the document ID, as a property list under the installed-template
// pasteboard type; the caller owns the returned object, and the tests wrap it in a unique_ptr.
QMimeData* templateDrag(const QString& documentID) {
    auto* data = new QMimeData;
    Pasteboard::setPropertyListForType(*data, documentID,
                                       str(kDragDropInstalledTemplatePboardType));
    return data;
}

class LayoutPanel : public PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        emptyTemplateLibrary();
    }
    void TearDown() override {
        // The panel is destroyed before the fixture's own teardown, so it never outlives the
        // document that showPanel handed it.
        panel.reset();
        PrintFixture::TearDown();
    }

    // The panel shown at the size, over the document.
    LayoutPanelView& showPanel(QSize size = {600, 500}) {
        // Each call replaces any earlier panel, so a test that loops over templates gets a fresh
        // panel laid out for each one.
        panel = std::make_unique<LayoutPanelView>();
        panel->resize(size);
        panel->setDocument(document.get());
        panel->show();
        // Draining lets the show and resize events run, so the page view exists and has its final
        // geometry before callers read it.
        drainEvents();
        return *panel;
    }

    // A drag over the panel's corner, away from the page; dropped when asked.
    void drag(QMimeData& data, bool drop) {
        // In the default 600 x 500 panel the page sits inside 20-point margins and small pages are
        // centred, so (5, 5) is always off the page and the drag is aimed at the panel itself.
        const QPoint corner(5, 5);
        QDragEnterEvent enter(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &enter);
        QDragMoveEvent move(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &move);
        // The highlight is sampled after the move and before the drop or leave, because the tests
        // expect both of those to clear it.
        hilightWhileOver = panel->dragHilight();
        if (drop) {
            QDropEvent event(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(panel.get(), &event);
        } else {
            // Without a drop, a leave event is what ends the drag, giving the panel its chance to
            // take the highlight away.
            QDragLeaveEvent leave;
            QApplication::sendEvent(panel.get(), &leave);
        }
        drainEvents();
    }

    std::unique_ptr<LayoutPanelView> panel;
    // Whether the panel was highlighted while the last drag was over it.
    bool hilightWhileOver = false;
};

TEST_F(LayoutPanel, APageIsShownAtItsOwnSizeWhenItFitsElseReducedAndAlwaysCentred) {
    struct Case {
        Size page;
        QRect frame; // in the 600 x 500 panel, y downward
    };
    // Small pages are centred at their own size, e.g. 200 x 100 gives x = (600 - 200) / 2 = 200, y
    // = (500 - 100) / 2 = 200. Large pages are scaled by the smaller of the two ratios: 1000 x 800
    // takes min(560/1000, 460/800) = 0.56, so it is 560 x 448 at y = (500 - 448) / 2 = 26, and 300
    // x 920 takes 460/920 = 0.5, so it is 150 x 460 at x = (600 - 150) / 2 = 225.
    const Case cases[] = {
        {{200, 100}, {200, 200, 200, 100}},
        // 560 x 460 are left inside the margins.
        {{560, 460}, {20, 20, 560, 460}},
        {{1000, 800}, {20, 26, 560, 448}},
        {{300, 920}, {225, 20, 150, 460}},
    };
    int number = 0;
    for (const Case& c : cases) {
        // A distinct ID for each case, so every case installs and shows its own template.
        const QByteArray id = "Page" + QByteArray::number(++number);
        useTemplate(id.constData(), c.page, {{10, 10, 50, 50}});
        LayoutPanelView& shown = showPanel();
        ASSERT_NE(shown.templateView(), nullptr);
        EXPECT_EQ(shown.templateView()->geometry(), c.frame)
            << c.page.width << " x " << c.page.height;
    }
}

TEST_F(LayoutPanel, ThePageIsDrawnWhereItStandsInThePanel) {
    useTemplate("Drawn", {200, 100}, {{10, 10, 50, 50}});
    LayoutPanelView& shown = showPanel();
    ASSERT_NE(shown.templateView(), nullptr);
    // The panel drawn as the screen draws it: the page view at its offset.
    const QImage whole = shown.grab().toImage();
    const QImage alone = shown.templateView()->grab().toImage();
    // (150, 20) lies on the 200 x 100 page but outside its only cell (10, 10, 50 x 50), so the
    // pixel compared is plain page.
    const QPoint inPage(150, 20);
    EXPECT_EQ(whole.pixelColor(shown.templateView()->geometry().topLeft() + inPage),
              alone.pixelColor(inPage));
}

TEST_F(LayoutPanel, APanelShownInItsWindowDrawsItsPageAndPhotos) {
    // The 1000 x 800 page is shown reduced by 0.56 to 560 x 448, so its cell starts at 56 and ends
    // at 336 in the view; (100, 100) in the view therefore falls inside the red photo.
    useTemplate("Drawn", {1000, 800}, {{100, 100, 500, 500}});
    addPhotos({Qt::red});
    // As the catalog window keeps a panel: placed while hidden, then shown
    // after the window has been drawn.
    QWidget area;
    area.resize(620, 520);
    area.show();
    auto* shown = new LayoutPanelView(&area);
    shown->hide();
    shown->setDocument(document.get());
    shown->setGeometry(10, 10, 600, 500);
    // Grabbing the window draws it before the panel is shown, so the panel is made visible into a
    // window that has already been painted.
    area.grab();
    shown->show();
    // Layout is asked for again after showing, and the events are drained so the page view has its
    // final geometry.
    shown->calculateLayout();
    drainEvents();
    ASSERT_NE(shown->templateView(), nullptr);
    const QImage whole = shown->grab().toImage();
    const QImage alone = shown->templateView()->grab().toImage();
    const QPoint inCell(100, 100);
    EXPECT_EQ(alone.pixelColor(inCell), QColor(Qt::red));
    EXPECT_EQ(whole.pixelColor(shown->templateView()->geometry().topLeft() + inCell),
              alone.pixelColor(inCell));
}

TEST_F(LayoutPanel, WithoutATemplateThereIsNoPageView) {
    LayoutPanelView& shown = showPanel();
    EXPECT_EQ(shown.templateView(), nullptr);
    // With no page there is also no selected cell to see.
    EXPECT_FALSE(shown.areSelectedCellsVisible());
}

TEST_F(LayoutPanel, ARevertedDocumentsNewLayoutIsFollowed) {
    useTemplate("Small", {200, 100}, {{10, 10, 50, 50}});
    LayoutPanelView& shown = showPanel();
    const TemplateHandleRef large = useTemplate("Large", {400, 300}, {{10, 10, 50, 50}});
    // The document now has a new layout, as after a revert; the window hands
    // the document to its panels again.
    shown.setDocument(document.get());
    EXPECT_EQ(shown.templateView()->imageSource(), document->templateMapper().get());
    EXPECT_EQ(shown.templateView()->renderer().templateHandle(), large);
    // 400 x 300 fits inside the margins, so it is centred at (600 - 400) / 2 = 100 and (500 - 300)
    // / 2 = 100.
    EXPECT_EQ(shown.templateView()->geometry(), QRect(100, 100, 400, 300));
}

TEST_F(LayoutPanel, TheWindowsLayoutPanelFollowsTheLayoutOfARevert) {
    const TemplateHandleRef saved = useTemplate("Saved", {200, 100}, {{10, 10, 50, 50}});
    const QString path = folder.filePath(str("revert.lumisk"));
    bool written = false;
    // The save gives revert a file to go back to; the template chosen after it is the change that
    // revert throws away.
    document->saveToFile(path, str(kCatalogDocumentType), Document::SaveOperation::SaveAs,
                         [&](bool ok, const QString&) { written = ok; });
    ASSERT_TRUE(written);
    document->setCurrentPanel(DocumentPanelLayout);
    controller->setup();
    auto* shown = qobject_cast<LayoutPanelView*>(controller->activeViewPanel()->panelView());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->templateView(), nullptr);
    useTemplate("Unsaved", {300, 200}, {{10, 10, 50, 50}});

    // Every alert raised during the revert is answered with its default return, so no modal dialog
    // blocks the test.
    ModalAlert::ScopedResponder user(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    controller->performAction(str("revertDocumentToSaved:"), nullptr);
    drainEvents();
    // The panel must now draw from the document's current mapper and the saved template, not the
    // one chosen after saving.
    EXPECT_EQ(shown->templateView()->imageSource(), document->templateMapper().get());
    EXPECT_EQ(shown->templateView()->renderer().templateHandle(), saved);
    controller->shutdown();
}

TEST_F(LayoutPanel, OnlyItsOwnLayoutsNotificationsReachThePanel) {
    useTemplate("Own", {200, 100}, {{10, 10, 50, 50}});
    LayoutPanelView& shown = showPanel();
    CatalogDocument other;
    const std::shared_ptr<TemplateMapper> foreign = other.templateMapper();
    // Each notification is posted twice, first by another document's mapper and then by this
    // document's own mapper.
    for (const char* name : {kTemplateMapperMasterChangedNotify, kTemplateMapperPageChangedNotify})
        for (const bool own : {false, true}) {
            // New counters for each post, so repaints from an earlier post are not counted again.
            PaintCounter panelPaints(&shown);
            PaintCounter pagePaints(shown.templateView());
            const void* sender = own ? static_cast<const void*>(document->templateMapper().get())
                                     : static_cast<const void*>(foreign.get());
            NotificationCenter::defaultCenter().postNotificationName(str(name), sender);
            drainEvents();
            // A repaint of either the panel or its page view counts as following the notification.
            EXPECT_EQ(panelPaints.paints + pagePaints.paints > 0, own) << name << " own " << own;
        }
}

TEST_F(LayoutPanel, ClearingEmptiesOnlySelectedCellsAndRedrawsOnlyWhenSomethingWentAway) {
    useTemplate("Two", {200, 100}, {{10, 10, 80, 80}, {110, 10, 80, 80}});
    addPhotos({Qt::red, Qt::blue});
    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    // Photo 0 and photo 1 are placed in the page's two cells, so each cell starts out filled.
    mapper->setEntryIndexOnPage(0, 0, 0);
    mapper->setEntryIndexOnPage(0, 1, 1);
    LayoutPanelView& shown = showPanel();
    VQFileCatalog& catalog = document->fileCatalog();
    struct Case {
        QList<int> selected;
        QList<int> placedAfter;
        bool redrawn;
    };
    // With nothing selected nothing is cleared and nothing is redrawn; with photo 1 selected only
    // its cell is emptied (-1 marks an empty cell) and the panel repaints.
    const Case cases[] = {
        {{}, {0, 1}, false},
        {{1}, {0, -1}, true},
    };
    for (const Case& c : cases) {
        // Every file's selected flag is set for each case, so the second case also deselects
        // whatever the first left selected.
        for (int i = 0; i < catalog.fileCount(); ++i)
            catalog.setFileAttributeAtIndexToValue(kCatalogAttrSelected, i, c.selected.contains(i));
        EXPECT_EQ(shown.areSelectedCellsVisible(), !c.selected.isEmpty());
        EXPECT_EQ(shown.areSelectedCellsOnAPage(), !c.selected.isEmpty());
        PaintCounter paints(&shown);
        shown.clearSelectedCells();
        drainEvents();
        EXPECT_EQ(QList<int>({mapper->entryIndexOnPage(0, 0), mapper->entryIndexOnPage(0, 1)}),
                  c.placedAfter);
        EXPECT_EQ(paints.paints > 0, c.redrawn);
    }
    // After the last case the cleared photo is still selected but sits in no cell, so no selected
    // cell can be seen.
    EXPECT_FALSE(shown.areSelectedCellsVisible());
}

TEST_F(LayoutPanel, ADroppedTemplateBecomesMasterWithUndo) {
    const TemplateHandleRef first = useTemplate("First", {200, 100}, {{10, 10, 50, 50}});
    const TemplateHandleRef second = useTemplate("Second", {300, 200}, {{10, 10, 50, 50}});
    document->setMasterTemplate(first);
    // Undo is emptied so that afterward the only action on it is the drop's.
    document->undoManager()->removeAllActions();
    LayoutPanelView& shown = showPanel();

    std::unique_ptr<QMimeData> data(templateDrag(str("Second")));
    drag(*data, true);
    EXPECT_TRUE(hilightWhileOver);
    EXPECT_FALSE(shown.dragHilight());
    EXPECT_EQ(document->masterTemplate(), second);
    EXPECT_EQ(shown.templateView()->renderer().templateHandle(), second);
    // The 300 x 200 master fits and is centred at (600 - 300) / 2 = 150 and (500 - 200) / 2 = 150.
    EXPECT_EQ(shown.templateView()->geometry(), QRect(150, 150, 300, 200));
    ASSERT_TRUE(document->undoManager()->canUndo());
    EXPECT_EQ(document->undoManager()->undoActionName(),
              localizedString(str(kTemplateChangeAction)));
    document->undoManager()->undo();
    EXPECT_EQ(document->masterTemplate(), first);
}

TEST_F(LayoutPanel, ThePhotosExposureIsDrawnInThePropertyTextOfTheWindowsPanel) {
    // A page drawn at its own size: a cell, and under it the property text of
    // the cell's exposure time.
    const Area text{10, 60, 180, 30};
    install("Exposure", [&](const QString& path) {
        TemplateDocument page;
        page.setDocumentID(str("Exposure"));
        page.setDocName(str("Exposure"));
        PrintInfo info;
        info.setPaperName(str("Custom"));
        info.setPaperSize({200, 100});
        page.setPrintInfo(info);
        const TMPhotoObjectRef cell =
            TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {40, 40});
        page.addObject(cell);
        const TMTextObjectRef property = TMTextObject::newTemplateObjectWithOriginSize(
            {text.x, text.y}, {text.width, text.height});
        property->setVariant(TMTextObject::PropertyText);
        property->setPropertyKey(str("EXIF-829A"));
        property->setPropertyCellID(cell->uniqueID());
        page.addObject(property);
        QString error;
        EXPECT_TRUE(page.writeToFileOfType(path, str(kTemplateDocumentType), &error))
            << error.toStdString();
    });
    const QString jpeg =
        writeImage(folder.filePath(str("exposed.jpg")), solidImage(40, 40, Qt::gray), "jpeg");
    // Only the JPEG is given an exposure time; the PNG has no such tag, so its property text must
    // be empty.
    ASSERT_TRUE(writeExifTags(jpeg, {{"Exif.Photo.ExposureTime", "1/125"}}, false));
    const QString png =
        writeImage(folder.filePath(str("plain.png")), solidImage(40, 40, Qt::gray), "png");
    VQFileCatalog& catalog = document->fileCatalog();
    ASSERT_TRUE(catalog.addFileEntry(jpeg));
    ASSERT_TRUE(catalog.addFileEntry(png));
    drainEvents();
    ASSERT_EQ(catalog.fileCount(), 2);

    document->setCurrentPanel(DocumentPanelLayout);
    controller->setup();
    controller->window()->show();
    drainEvents();
    auto* shown = qobject_cast<LayoutPanelView*>(controller->activeViewPanel()->panelView());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->templateView(), nullptr);
    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    // In sequential layout the marked entry fills the first cell, which is what drawnText relies
    // on.
    ASSERT_EQ(mapper->layoutMode(), LayoutModeSequential);

    // The property text's part of the page as the panel draws it, with only
    // the entry marked (none: -1), so that it fills the first cell.
    const auto drawnText = [&](int entry) {
        for (int i = 0; i < catalog.fileCount(); ++i)
            catalog.setMarkerAtIndexTo(i, i == entry);
        drainEvents();
        TemplateView* view = shown->templateView();
        // The view's width over the page's 200-point width maps the text area from page points to
        // view pixels; at scale 1 it is (10, 60, 180 x 30).
        const qreal scale = view->width() / 200.0;
        const QRect area(qRound(text.x * scale), qRound(text.y * scale), qRound(text.width * scale),
                         qRound(text.height * scale));
        // Converted to RGB32 so that hasInk can read plain pixel values.
        return view->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Any pixel darker than mid-grey counts as drawn text on the light page.
    const auto hasInk = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };

    const struct {
        int entry; // -1: an empty cell
        QString value;
    } cases[] = {{0, str("0 sec. (1/125 sec.)")}, {1, str("")}, {-1, str("")}};
    QImage empty;
    QImage exposure;
    for (const auto& c : cases) {
        const QImage drawn = drawnText(c.entry);
        EXPECT_EQ(mapper->propertyForCell(str("EXIF-829A"), 0), c.value) << c.entry;
        EXPECT_EQ(hasInk(drawn), !c.value.isEmpty()) << c.entry;
        (c.value.isEmpty() ? empty : exposure) = drawn;
    }
    EXPECT_PICTURES_DIFFER(exposure, empty);
    // A photo with no exposure and an empty cell must draw the text area identically.
    EXPECT_SAME_PICTURE(drawnText(1), drawnText(-1));
    controller->shutdown();
}

TEST_F(LayoutPanel, AnArrowKeyRedrawsTheOutlineItTakesAwayAndTheOneItGives) {
    useTemplate("Three", {300, 100}, {{10, 10, 80, 80}, {110, 10, 80, 80}, {210, 10, 80, 80}});
    addPhotos({Qt::red, Qt::green, Qt::blue});
    VQFileCatalog& catalog = document->fileCatalog();
    // Photo 0 is selected before the window opens, so its cell carries the outline that the key
    // moves away.
    catalog.setSelectionAtIndex(0);
    document->setCurrentPanel(DocumentPanelLayout);
    controller->setup();
    controller->window()->show();
    controller->window()->activateWindow();
    drainEvents();
    auto* shown = qobject_cast<LayoutPanelView*>(controller->activeViewPanel()->panelView());
    ASSERT_NE(shown, nullptr);
    TemplateView* view = shown->templateView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(document->templateMapper()->layoutMode(), LayoutModeSequential);
    // Paint events reach the view only once it is visible on screen with a non-empty region, so
    // the test waits for that.
    ASSERT_EVENTUALLY(view->isVisible() && !view->visibleRegion().isEmpty());

    // What the screen is given again after the key: each cell's outline is
    // drawn 3 points wide about its edge.
    struct Painted : QObject {
        QRegion region;
        // Collects the region of every paint event the view gets, so all the parts redrawn after
        // the key can be checked together.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    view->installEventFilter(&painted);
    // The 300-point page is drawn at the view's width; cell n starts at 10 + 100 n points and is
    // 80 points square.
    const qreal scale = view->width() / 300.0;
    const auto cellOnScreen = [scale](int cell) {
        return QRect(qRound((10 + 100 * cell) * scale), qRound(10 * scale), qRound(80 * scale),
                     qRound(80 * scale));
    };
    // The key goes to the window, and the selection should move from photo 0 to photo 1.
    QTest::keyClick(controller->window(), Qt::Key_Right);
    ASSERT_EQ_EVENTUALLY(catalog.getSelectedIndices(), QList<int>{1});
    // Both the cell that lost the outline and the cell that gained it must lie inside what was
    // repainted.
    EXPECT_EVENTUALLY(painted.region.contains(cellOnScreen(0)) &&
                      painted.region.contains(cellOnScreen(1)))
        << "repainted from x " << painted.region.boundingRect().x() << ", "
        << painted.region.boundingRect().width() << " wide";
    // The filter is removed before shutdown, so the window's teardown sends no events to it.
    view->removeEventFilter(&painted);
    controller->shutdown();
}

TEST_F(LayoutPanel, AnUnknownTemplateOrAnotherKindOfDragChangesNothing) {
    const TemplateHandleRef master = useTemplate("Kept", {200, 100}, {{10, 10, 50, 50}});
    document->undoManager()->removeAllActions();
    LayoutPanelView& shown = showPanel();

    // A drop naming a template that is not installed must leave the master unchanged and put
    // nothing on undo.
    std::unique_ptr<QMimeData> unknown(templateDrag(str("Nowhere")));
    drag(*unknown, true);
    EXPECT_EQ(document->masterTemplate(), master);
    EXPECT_FALSE(document->undoManager()->canUndo());

    // Data with only text lacks the template type, so the panel must not highlight; the drag ends
    // with a leave, not a drop.
    QMimeData files;
    files.setText(str("not a template"));
    drag(files, false);
    EXPECT_FALSE(hilightWhileOver);
    EXPECT_FALSE(shown.dragHilight());
}

// A photo whose file can no longer be read shows in its cell the picture that
// says why, whole, whether the user cropped it, turned it or did neither, with
// its caption where it stands on the photo: never an empty cell.
TEST_F(LayoutPanel, APhotoThatCannotBeReadShowsWhyWithItsCaptionCroppedOrNot) {
    useTemplate("Cell", {400, 300}, {{50, 50, 300, 200}});
    // The caption is filled with a colour that is neither the cyan photo nor the page, so its
    // pixels can be counted.
    const QColor balloon(255, 0, 255);
    const struct {
        const char* what;
        Rect crop;
        float rotation;
    } cases[] = {
        {"cropped", {0, 0, 200, 150}, 0}, {"turned", kZeroRect, 90}, {"as taken", kZeroRect, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VQFileCatalog& photos = document->fileCatalog();
        // The catalog is emptied so that each case's photo is the only entry, at index 0.
        while (photos.fileCount() > 0)
            photos.removeEntryAtIndex(0);
        const QString path = QDir(folder.path()).filePath(str("cut-%1.png").arg(c.what));
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::cyan);
        ASSERT_TRUE(picture.save(path, "PNG"));
        ASSERT_TRUE(photos.addFileEntry(path));
        photos.setMarkerAtIndexTo(0, true);
        // The photo must be readable before it is damaged, so that later failures come from the
        // damage alone.
        ASSERT_FALSE(photos.getFileImageAtIndex(0).isNull());
        if (!(c.crop == kZeroRect))
            photos.setFileImageCropAtIndexTo(0, c.crop);
        if (c.rotation != 0)
            photos.setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, c.rotation);
        // Within the crop, in the photo's lower left.
        const TMCaptionObjectRef caption =
            TMCaptionObject::newTemplateObjectWithOriginSize({30, 30}, {120, 80});
        caption->setFillColor(Color::fromQColor(balloon));
        photos.setFileImageCaptionsAtIndexTo(0, {QVariant::fromValue<TMObjectRef>(caption)});
        {
            QFile file(path);
            // Cutting the file to half its size leaves a PNG that can no longer be decoded.
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        // Alerts raised while the catalog looks at the changed file get their default answer.
        ModalAlert::ScopedResponder answered(
            [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
        photos.testAllEntriesForChanges();
        drainEvents();

        LayoutPanelView& shown = showPanel();
        ASSERT_NE(shown.templateView(), nullptr);
        // Drawn once to read the photo, and again once it is known unreadable.
        shown.templateView()->grab();
        drainEvents();
        const QImage page = shown.templateView()->grab().toImage();
        ASSERT_FALSE(photos.getFileUnreadableReasonAtIndex(0).isEmpty());
        // The cell, y downward in the view.
        const QRect cell(50, 50, 300, 200);
        int ofBalloon = 0;
        int ofPhoto = 0;
        int light = 0;
        // A 4-pixel inset keeps the cell's edge out of the count.
        for (int y = cell.top() + 4; y < cell.bottom() - 4; ++y)
            for (int x = cell.left() + 4; x < cell.right() - 4; ++x) {
                const QColor shownColour = page.pixelColor(x, y);
                ofBalloon += near(shownColour, balloon);
                ofPhoto += near(shownColour, QColor(Qt::cyan));
                light += shownColour.lightness() > 200;
            }
        EXPECT_GT(ofBalloon, 500) << "the caption is not shown";
        EXPECT_EQ(ofPhoto, 0) << "the photo's old picture is shown";
        // The picture that says why is light; the empty cell is grey.
        EXPECT_GT(light, cell.width() * cell.height() / 2) << "the cell is shown empty";
    }
}

} // namespace
