// Photos whose EXIF orientation says how their stored pixels stand upright,
// dropped on a catalog window as a file manager drops them: the grid, the
// photograph panel, print to disk, export and save back show and write them
// upright.
#include "catalog/VQFileCatalogView.h"
#include "photoview/PhotoPanelFixture.h"
#include "photoview/PrintedPhoto.h"
#include "platform/foundation/LocalizedStrings.h"
#include "support/ImageReadBack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

const QuadrantColours kScene{kTopLeft, kTopRight, kBottomLeft, kBottomRight};
const QuadrantColours kMirroredScene{kTopRight, kTopLeft, kBottomRight, kBottomLeft};
// The EXIF thumbnail is darker than the photo, so that the grid is seen to show it.
const QuadrantColours kDarkScene{QColor(150, 0, 0), QColor(0, 150, 0), QColor(0, 0, 150),
                                 QColor(150, 150, 0)};
const QuadrantColours kMirroredDarkScene{kDarkScene[1], kDarkScene[0], kDarkScene[3],
                                         kDarkScene[2]};
constexpr int kTolerance = 40;

// Photos of 160 x 120 pixels when upright, with thumbnails of 80 x 60.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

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
    // Photos turn and never mirror: a mirrored orientation stands upright with
    // left and right as stored.
    const struct Case {
        int orientation;
        bool mirrored;
    } cases[] = {{1, false}, {2, true},  {3, false}, {4, true},
                 {5, true},  {6, false}, {7, true},  {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString path = orientedPhoto(c.orientation);
        ASSERT_FALSE(path.isEmpty());
        // The file shows the scene to a reader that follows its tag.
        const QImage upright = autoOrientedPicture(path);
        ASSERT_EQ(quadrantMismatches(upright, upright.rect(), kScene, kTolerance).toStdString(),
                  "");

        drop(path);
        ASSERT_EQ(catalog().fileCount(), 1);
        const QuadrantColours& shown = c.mirrored ? kMirroredScene : kScene;
        const QuadrantColours& thumbnail = c.mirrored ? kMirroredDarkScene : kDarkScene;
        EXPECT_EQ(eventually([&] { return gridMismatches(0, thumbnail); }).toStdString(), "")
            << "grid";
        catalog().setSelectionAtIndex(0);
        drainEvents();
        EXPECT_EQ(eventually([&] { return panelMismatches(shown); }).toStdString(), "") << "panel";

        const QImage printed = printedPhoto(*controller, *document, {kWidth, kHeight});
        ASSERT_FALSE(printed.isNull());
        EXPECT_EQ(quadrantMismatches(printed, printed.rect(), shown, kTolerance).toStdString(), "")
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
    const QString path = orientedPhoto(6);
    ASSERT_TRUE(addExif(path, str("Maker")));
    drop(path);
    ASSERT_EQ(catalog().fileCount(), 1);
    catalog().setSelectionAtIndex(0);
    drainEvents();

    QTemporaryDir folder;
    {
        ModalAlert::ScopedPanelResponder chooseFolder([&](const ModalAlert::PanelRequest&) {
            QComboBox* names = controller->exporterNamesPopup();
            names->setCurrentIndex(names->findText(str("JPEG")));
            Q_EMIT names->activated(names->currentIndex());
            if (!controller->exportPreserveEXIFSwitch()->isChecked())
                controller->exportPreserveEXIFSwitch()->click();
            return QStringList{folder.path()};
        });
        controller->exportSelection();
    }
    const QString exported = QDir(folder.path()).filePath(QFileInfo(path).fileName());
    ASSERT_EVENTUALLY(QFileInfo(exported).size() > 0);
    const MetadataReadBack written = readMetadataBack(exported);
    EXPECT_EQ(written.make, str("Maker")) << "the camera's tags go with the photo";
    EXPECT_EQ(written.orientation, 1);
    const QImage pixels(exported);
    EXPECT_EQ(quadrantMismatches(pixels, pixels.rect(), kScene, kTolerance).toStdString(), "");

    // The turn is an edit: save back writes it into the photo's own file, and
    // the catalog then shows that file as it is.
    ASSERT_EQ(catalog().getModifiedFileIndices(), (QList<int>{0}));
    ModalAlert::ScopedResponder confirm([](const ModalAlert::Request& request) {
        return request.title == localizedString(str("SAVE_BACK_CHECK"))
                   ? int(ModalAlert::AlternateReturn)
                   : int(ModalAlert::DefaultReturn);
    });
    controller->saveBack();
    ASSERT_EVENTUALLY(catalog().getModifiedFileIndices().isEmpty());
    const MetadataReadBack saved = readMetadataBack(path);
    EXPECT_EQ(saved.make, str("Maker"));
    EXPECT_EQ(saved.orientation, 1);
    const QImage savedPixels(path);
    EXPECT_EQ(quadrantMismatches(savedPixels, savedPixels.rect(), kScene, kTolerance).toStdString(),
              "");
    EXPECT_EQ(eventually([&] { return panelMismatches(kScene); }).toStdString(), "") << "panel";
}
