// Photos whose EXIF orientation says how their stored pixels stand upright,
// dropped on a catalog window as a file manager drops them: the grid, the
// photograph panel, print to disk, export and save back show and write them
// upright and the right way round.
#include "catalog/VQFileCatalogView.h"
#include "photoview/PhotoPanelFixture.h"
#include "photoview/PrintedPhoto.h"
#include "platform/foundation/LocalizedStrings.h"
#include "support/ImageReadBack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <iterator>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

const QuadrantColours kScene{kTopLeft, kTopRight, kBottomLeft, kBottomRight};
// The EXIF thumbnail is darker than the photo, so that the grid is seen to show it.
const QuadrantColours kDarkScene{QColor(150, 0, 0), QColor(0, 150, 0), QColor(0, 0, 150),
                                 QColor(150, 150, 0)};
constexpr int kTolerance = 40;

// Photos of 160 x 120 pixels when upright, with thumbnails of 80 x 60.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The quadrants of a picture turned a quarter right `quarters` times.
QuadrantColours turnedRight(QuadrantColours colours, int quarters) {
    for (int turn = 0; turn < (quarters % 4 + 4) % 4; ++turn)
        colours = {colours[2], colours[0], colours[3], colours[1]};
    return colours;
}

QRectF inPixels(const QRectF& rect, qreal ratio) {
    return QRectF(rect.topLeft() * ratio, rect.size() * ratio);
}

class OrientedPhotosTest : public PhotoPanelFixture {
protected:
    void SetUp() override {
        PhotoPanelFixture::SetUp();
        // Room for the grid's cells beside the panel.
        sizeForColumns(2);
        placeMainView(500, 400);
    }
    // The scene stored under the orientation, with its EXIF thumbnail.
    QString orientedPhoto(int orientation) {
        return writeOrientedJpeg(dir.filePath(str("o%1.jpg").arg(orientation)),
                                 quadrantImage(kWidth, kHeight, kScene), orientation,
                                 quadrantImage(kWidth / 2, kHeight / 2, kDarkScene));
    }
    void drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at =
            controller->mainView()->mapTo(window(), controller->mainView()->rect().center());
        sendDrag(window(), QEvent::DragEnter, &data, at);
        sendDrag(window(), QEvent::Drop, &data, at);
        drainEvents();
    }
    QString gridMismatches(int index, const QuadrantColours& expected) {
        const QImage shot = grid()->grab().toImage();
        const QRectF box =
            grid()->widgetRectFromBounds(grid()->imageBoxOfCell(grid()->getCellRectAtIndex(index)));
        return quadrantMismatches(shot, inPixels(box, shot.devicePixelRatio()), expected,
                                  kTolerance);
    }
    QString panelMismatches(const QuadrantColours& expected) {
        const QImage shot = panel()->grab().toImage();
        const QRectF frame = panel()->widgetRectFromBounds(panel()->imageFrame());
        return quadrantMismatches(shot, inPixels(frame, shot.devicePixelRatio()), expected,
                                  kTolerance);
    }
    // Waits until `mismatches` answers nothing; its last answer otherwise.
    static QString eventually(const std::function<QString()>& mismatches) {
        QString last;
        waitFor([&] {
            last = mismatches();
            return last.isEmpty();
        });
        return last;
    }
};

} // namespace

TEST_F(OrientedPhotosTest, EveryOrientationArrivesUprightInTheGridThePanelAndAPrint) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = orientedPhoto(orientation);
        ASSERT_FALSE(path.isEmpty());
        // The file shows the scene to a reader that follows its tag.
        const QImage upright = autoOrientedPicture(path);
        ASSERT_EQ(quadrantMismatches(upright, upright.rect(), kScene, kTolerance).toStdString(),
                  "");

        drop(path);
        ASSERT_EQ(catalog().fileCount(), 1);
        EXPECT_EQ(eventually([&] { return gridMismatches(0, kDarkScene); }).toStdString(), "")
            << "grid";
        catalog().setSelectionAtIndex(0);
        drainEvents();
        EXPECT_EQ(eventually([&] { return panelMismatches(kScene); }).toStdString(), "") << "panel";

        const QImage printed = printedPhoto(*controller, *document, {kWidth, kHeight});
        ASSERT_FALSE(printed.isNull());
        EXPECT_EQ(quadrantMismatches(printed, printed.rect(), kScene, kTolerance).toStdString(), "")
            << "print to disk";

        catalog().removeEntryAtIndex(0);
        drainEvents();
    }
}

TEST_F(OrientedPhotosTest, TheTurnIsPartOfTheAddAndGoesWithItsUndo) {
    drop(orientedPhoto(6));
    ASSERT_EQ(catalog().fileCount(), 1);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90.0f);
    EXPECT_EQ(catalog().getFileImageSizeAtIndex(0), (Size{kWidth, kHeight}));
    EXPECT_EQ(undo().undoActionName(), localizedString(str("ADD")));
    undo().undo();
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 0);
    undo().redo();
    drainEvents();
    ASSERT_EQ(catalog().fileCount(), 1);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90.0f);
}

TEST_F(OrientedPhotosTest, ExportAndSaveBackWriteTheUprightPixelsTaggedUpright) {
    QTemporaryDir folder;
    const auto exportSelection = [&] {
        ModalAlert::ScopedPanelResponder chooseFolder([&](const ModalAlert::PanelRequest&) {
            QComboBox* names = controller->exporterNamesPopup();
            names->setCurrentIndex(names->findText(str("JPEG")));
            Q_EMIT names->activated(names->currentIndex());
            if (!controller->exportPreserveEXIFSwitch()->isChecked())
                controller->exportPreserveEXIFSwitch()->click();
            return QStringList{folder.path()};
        });
        controller->exportSelection();
    };
    // What a reader that follows the tag sees of a written file, and its tag.
    const auto written = [](const QString& path, const QuadrantColours& expected) {
        const QImage shown = autoOrientedPicture(path);
        const MetadataReadBack metadata = readMetadataBack(path);
        QString problems = quadrantMismatches(shown, shown.rect(), expected, kTolerance);
        if (metadata.make != str("Maker"))
            problems += str(" the camera's tags are not there");
        if (metadata.orientation != 1)
            problems += str(" tagged %1").arg(metadata.orientation);
        return problems;
    };

    // Mirrored, turned, and both, then turned again in the catalog: the
    // file's mirror comes before every turn. The last stays for save back.
    struct Case {
        int orientation;
        void (CatalogWindowController::*turn)(QAction*);
        int quarters;
    } cases[] = {
        {2, nullptr, 0},
        {4, nullptr, 0},
        {6, nullptr, 0},
        {7, nullptr, 0},
        {1, &CatalogWindowController::rotateImageRight, 1},
        {2, &CatalogWindowController::rotateImageRight, 1},
        {4, &CatalogWindowController::flipImage, 2},
        {5, &CatalogWindowController::rotateImageRight, 1},
        {7, &CatalogWindowController::rotateImageLeft, -1},
        {8, &CatalogWindowController::flipImage, 2},
        {5, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " turned " << c.quarters);
        const QString path = orientedPhoto(c.orientation);
        ASSERT_TRUE(addExif(path, str("Maker")));
        drop(path);
        ASSERT_EQ(catalog().fileCount(), 1);
        catalog().setSelectionAtIndex(0);
        drainEvents();
        if (c.turn) {
            (controller->*c.turn)(nullptr);
            drainEvents();
        }
        exportSelection();
        const QString exported = QDir(folder.path()).filePath(QFileInfo(path).fileName());
        ASSERT_EVENTUALLY(QFileInfo(exported).size() > 0);
        EXPECT_EQ(written(exported, turnedRight(kScene, c.quarters)).toStdString(), "");
        ASSERT_TRUE(QFile::remove(exported));
        if (&c != &cases[std::size(cases) - 1]) {
            catalog().removeEntryAtIndex(0);
            drainEvents();
        }
    }

    // The turn is an edit: save back writes it into the photo's own file, the
    // mirror with it, and the catalog then shows that file as it is.
    const QString path = catalog().getFilePathAtIndex(0);
    ASSERT_EQ(catalog().getModifiedFileIndices(), (QList<int>{0}));
    ModalAlert::ScopedResponder confirm([](const ModalAlert::Request& request) {
        return request.title == localizedString(str("SAVE_BACK_CHECK"))
                   ? int(ModalAlert::AlternateReturn)
                   : int(ModalAlert::DefaultReturn);
    });
    controller->saveBack();
    ASSERT_EVENTUALLY(catalog().getModifiedFileIndices().isEmpty());
    EXPECT_EQ(written(path, kScene).toStdString(), "");
    EXPECT_EQ(eventually([&] { return panelMismatches(kScene); }).toStdString(), "") << "panel";
}
