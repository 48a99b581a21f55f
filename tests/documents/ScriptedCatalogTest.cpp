/*
 * Drives the document's script commands through scriptCommands().dispatch, over a window
 * controller attached in SetUp, and checks catalog, undo and window state after each. run() covers
 * both kinds of command: it returns the error string of one that answers at once, or waits for a
 * suspended one's later answer. The tests cover adding files, enhancing with clamped values,
 * rotating and removing the selection, choosing a master template, looking up entries by index,
 * and refusing an unknown command.
 */
#include "catalog/CatalogEntry.h"
#include "catalog/GridFixture.h"
#include "documents/CatalogWindowController.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UndoManager.h"
#include "platform/system/ScriptCommand.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace {

// Converts the tests' ASCII literals to QString.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// The document's commands driven as a script drives them, over a real window.
class ScriptedCatalogTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        // Attaching the controller lets commands act on the window; TearDown detaches it before
        // the fixture's own teardown.
        document->addWindowController(controller);
    }
    void TearDown() override {
        document->removeWindowController(controller);
        GridFixture::TearDown();
    }
    // The command's error, once it is answered; empty when it succeeded.
    QString run(const char* name, const QVariantMap& arguments = {}) {
        ScriptCommand command(qs(name), arguments);
        std::optional<QString> later;
        command.setLaterAnswer([&later](const QString& error) { later = error; });
        document->scriptCommands().dispatch(command);
        // A suspended command answers later, so the test waits for that answer and does not read
        // errorString.
        if (command.isSuspended()) {
            EXPECT_TRUE(waitFor([&] { return later.has_value(); })) << name << " unanswered";
        }
        drainEvents();
        // If a suspended command never answered, "(unanswered)" is returned, a non-empty error, so
        // the test cannot pass as a success.
        return command.isSuspended() ? later.value_or(qs("(unanswered)")) : command.errorString();
    }
    // Serial numbers of the document's scripting entries, in catalog order, for comparison with
    // the fixture's serials().
    QList<int> entrySerials() {
        QList<int> list;
        for (const std::shared_ptr<CatalogEntry>& entry : document->entries())
            list.append(entry->serialNumber());
        return list;
    }
    float attribute(int attributeTag, int index) {
        return catalog().getFileAttributeAtIndex(attributeTag, index).toFloat();
    }
};

} // namespace

TEST_F(ScriptedCatalogTest, AddPhotoAppendsAFileTheCatalogAcceptsAsOneStep) {
    writeImage(QDir::home().filePath(qs("a.jpg")), solidImage(40, 30, Qt::red), "jpg");
    // "~/a.jpg" must resolve to the home folder, as the stored path shows.
    EXPECT_EQ(run("AddPhoto", {{qs("File"), qs("~/a.jpg")}}), QString());
    ASSERT_EQ(catalog().fileCount(), 1);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString(),
              QDir::home().filePath(qs("a.jpg")));
    // One undo step named ADD covers the addition; undoing it empties the catalog, and ADD is then
    // no longer on top.
    EXPECT_EQ(undo().undoActionName(), localizedString(qs("ADD")));
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(catalog().fileCount(), 0);
    EXPECT_NE(undo().undoActionName(), localizedString(qs("ADD")));
}

TEST_F(ScriptedCatalogTest, AddPhotoRefusesWhatIsNoPhotoFileAndNamesIt) {
    const QString folder = dir.filePath(qs("folder.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString text = dir.filePath(qs("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    const QString named = dir.filePath(qs("named.jpg"));
    QFile namedFile(named);
    ASSERT_TRUE(namedFile.open(QIODevice::WriteOnly));
    namedFile.write("a photo's name, a shopping list's bytes");
    namedFile.close();
    const QString missing = dir.filePath(qs("missing.jpg"));
    const QString lastStep = undo().undoActionName();
    // Each case gives the value passed as File and the text the error must name; a number names
    // the argument "File" itself.
    struct Case {
        const char* what;
        QVariant file;
        QString named;
    } cases[] = {
        {"missing", missing, missing}, {"folder", folder, folder},
        {"text file", text, text},     {"text named as a photo", named, named},
        {"number", 42, qs("File")},
    };
    for (const Case& c : cases) {
        const QString error = run("AddPhoto", {{qs("File"), c.file}});
        EXPECT_TRUE(error.contains(c.named)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(catalog().fileCount(), 0) << c.what;
    }
    // No refused case leaves an undo step behind.
    EXPECT_EQ(undo().undoActionName(), lastStep);
}

TEST_F(ScriptedCatalogTest, EnhanceClampsItsValuesOverTheWindowsLastOnes) {
    addPhotos(1);
    catalog().setSelectionAtIndex(0);
    // The factors map as 1 + value / 100 (Contrast 50 gives 1.5, 0 gives 1.0, Saturation -100
    // gives 0). Brightness is clamped to 0..2 and Sharpness to 0..8, and every factor not passed
    // keeps the window's last value.
    struct Case {
        QVariantMap arguments;
        int sharpness;
        float contrast, saturation, brightness;
    } cases[] = {
        {{{qs("Contrast"), 50}}, 2, 1.5f, 0.5f, 0.75f},
        {{{qs("Brightness"), -250}}, 2, 0.25f, 0.5f, 0.0f},
        {{{qs("Brightness"), 250.0}}, 2, 0.25f, 0.5f, 2.0f},
        {{{qs("Sharpness"), 12}}, 8, 0.25f, 0.5f, 0.75f},
        {{{qs("Sharpness"), -3}}, 0, 0.25f, 0.5f, 0.75f},
        {{{qs("Saturation"), -100}, {qs("Contrast"), 0}}, 2, 1.0f, 0.0f, 0.75f},
    };
    for (const Case& c : cases) {
        // Resets the window's values before each case, so "last ones" is the same for every case.
        controller->setSharpness(2);
        controller->setContrast(0.25f);
        controller->setSaturation(0.5f);
        controller->setBrightness(0.75f);
        // Traces the case by its first argument's name.
        SCOPED_TRACE(c.arguments.firstKey().toStdString());
        EXPECT_EQ(run("Enhance", c.arguments), QString());
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrSharpness, 0), float(c.sharpness));
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrContrast, 0), c.contrast);
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrSaturation, 0), c.saturation);
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrBrightness, 0), c.brightness);
    }
}

TEST_F(ScriptedCatalogTest, AFirstEnhanceOfOneFactorKeepsTheOthersAtTheDocumentsDefaults) {
    addPhotos(1);
    catalog().setSelectionAtIndex(0);
    EXPECT_EQ(run("Enhance", {{qs("Brightness"), 40}}), QString());
    // Brightness 40 gives 1 + 40 / 100 = 1.4, and the factors not given take the document's
    // defaults, contrast among them at 1.0.
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrBrightness, 0), 1.4f);
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrContrast, 0), document->defaultContrast());
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrSaturation, 0), document->defaultSaturation());
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrSharpness, 0), float(document->defaultSharpness()));
    EXPECT_FLOAT_EQ(document->defaultContrast(), 1.0f);
}

TEST_F(ScriptedCatalogTest, EnhanceWithoutValuesOpensThePaletteAndChangesNothing) {
    addPhotos(1);
    catalog().setSelectionAtIndex(0);
    QWidget* palette = PixelAdjusterController::sharedPixelAdjusterController()->window();
    // Hidden first, so that isVisible below shows that the command opened it; it is hidden again
    // at the end because the palette is shared.
    palette->hide();
    const float brightness = attribute(kCatalogAttrBrightness, 0);
    const QString lastStep = undo().undoActionName();
    EXPECT_EQ(run("Enhance"), QString());
    EXPECT_TRUE(palette->isVisible());
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrBrightness, 0), brightness);
    // No undo step was added either.
    EXPECT_EQ(undo().undoActionName(), lastStep);
    palette->hide();
}

TEST_F(ScriptedCatalogTest, RotationAndRemovalActOnTheSelectionWithoutAsking) {
    addPhotos(3);
    catalog().setSelectionAtIndex(1);
    // One clockwise turn gives 90; two counterclockwise turns then give -90 rather than 270, and
    // the unselected photo stays at 0.
    EXPECT_EQ(run("RotateCW"), QString());
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrRotation, 1), 90);
    EXPECT_EQ(run("RotateCCW"), QString());
    EXPECT_EQ(run("RotateCCW"), QString());
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrRotation, 1), -90);
    EXPECT_FLOAT_EQ(attribute(kCatalogAttrRotation, 0), 0);

    int alerts = 0;
    // Counts alerts to show that Remove asks nothing.
    ModalAlert::ScopedResponder responder([&](const ModalAlert::Request&) {
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    });
    const QList<int> before = serials();
    EXPECT_EQ(run("Remove"), QString());
    EXPECT_EQ(alerts, 0);
    // Only the selected middle photo is gone, and the entries follow the catalog.
    EXPECT_EQ(serials(), (QList<int>{before[0], before[2]}));
    EXPECT_EQ(entrySerials(), serials());
}

TEST_F(ScriptedCatalogTest, AnUnknownTemplateIDShowsTheLayoutAndKeepsTheMaster) {
    addPhotos(1);
    // Shown first, the layout takes the library's default master, if the
    // templates other tests left give one.
    controller->switchView(CatalogWindowController::LayoutPanel);
    const auto master = document->masterTemplate();
    controller->switchView(CatalogWindowController::PhotographPanel);
    // The error names the unknown id; the layout is still shown and the master left as it was.
    const QString error = run("SelectMasterTemplate", {{qs("DocumentID"), qs("no-such-id")}});
    EXPECT_TRUE(error.contains(qs("no-such-id"))) << error.toStdString();
    EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    EXPECT_EQ(document->masterTemplate(), master);
}

TEST_F(ScriptedCatalogTest, EntriesNameThePhotosBySerialNumber) {
    EXPECT_TRUE(document->entries().isEmpty());
    // Out-of-range indexes, including -1, give no entry rather than failing.
    EXPECT_FALSE(document->valueInEntriesAtIndex(0));
    addPhotos(2);
    EXPECT_EQ(entrySerials(), serials());
    ASSERT_TRUE(document->valueInEntriesAtIndex(1));
    EXPECT_EQ(document->valueInEntriesAtIndex(1)->serialNumber(), serials()[1]);
    EXPECT_FALSE(document->valueInEntriesAtIndex(2));
    EXPECT_FALSE(document->valueInEntriesAtIndex(-1));
}

TEST_F(ScriptedCatalogTest, AnUnknownCommandIsRefused) {
    // Any unregistered name must produce a non-empty error.
    EXPECT_FALSE(run("Explode").isEmpty());
}
