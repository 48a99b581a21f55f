// Catalog documents scripted over a private session bus.
#include "shell/ScriptingBus.h"
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "ScriptedApplication.h"
#include "catalog/HeldWebPhoto.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/VQMailer.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/ScriptCommand.h"
#include "platform/system/ScriptingDictionary.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ProgressSheet.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "support/ImageReadBack.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/MasterTemplates.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 literal into a QString; every literal and every ScriptingBus name constant below
// goes through it before it reaches D-Bus or a comparison.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// One row of the root object's Catalogs reply, kept in reply order: the catalog's object path as
// plain text and its display name.
struct Listed {
    QString path;
    QString name;
};

// Adds helpers that all address the catalog the set-up opened, through catalogPath, so a case only
// names the method, property or key it tests.
class ScriptingBusTest : public ScriptedApplication {
protected:
    // The whole-page master is removed before the base closes the documents, so a master installed
    // by selectWholePageMaster or by a case does not carry over into the next case.
    void TearDown() override {
        removeWholePageMaster();
        ScriptedApplication::TearDown();
    }

    // The open catalogs as the root object lists them.
    QList<Listed> catalogs() {
        // The root method takes no arguments; its reply is one array of (object path, name)
        // structures.
        const QDBusMessage reply =
            send(str(ScriptingBus::kRootPath), "com.varnsoft.Lumisk", "Catalogs");
        QList<Listed> list;
        // An error reply or one without arguments gives an empty list, so callers' size assertions
        // fail instead of first() running on nothing.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return list;
        // The array is read by hand, field by field: each structure holds the path and then the
        // name, and every begin call is paired with its end in the same nesting as the reply.
        const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            Listed item;
            QDBusObjectPath listed;
            argument.beginStructure();
            argument >> listed >> item.name;
            argument.endStructure();
            // The path is kept as text so rows compare directly with catalogPath.
            item.path = listed.path();
            list.append(item);
        }
        argument.endArray();
        return list;
    }
    // The error's text, empty for success.
    QString call(const char* method, const QVariantMap& arguments = {}) {
        // Every catalog method takes one a{sv} argument, so the map goes as the single argument
        // even when empty: call("RotateCW") sends an empty map. The answer is reduced to its error
        // text, empty on success.
        return errorOf(send(catalogPath, ScriptingBus::kCatalogInterface, method,
                            {QVariant::fromValue(arguments)}));
    }
    // Reads one property of the catalog interface through the standard Properties.Get, which
    // answers with the value wrapped in a D-Bus variant that is unwrapped here.
    QVariant property(const char* name) {
        const QDBusMessage reply = send(catalogPath, "org.freedesktop.DBus.Properties", "Get",
                                        {str(ScriptingBus::kCatalogInterface), str(name)});
        // A reply without arguments gives an invalid QVariant.
        if (reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    // Properties.Set needs the value as a D-Bus variant, so it is wrapped in QDBusVariant; the
    // result is the error text, empty when the set was taken.
    QString setProperty(const char* name, const QVariant& value) {
        return errorOf(send(catalogPath, "org.freedesktop.DBus.Properties", "Set",
                            {str(ScriptingBus::kCatalogInterface), str(name),
                             QVariant::fromValue(QDBusVariant(value))}));
    }
    // List properties such as Entries and PhotoSelection arrive as a QDBusArgument; qdbus_cast
    // demarshals it into a QList<int>.
    static QList<int> intList(const QVariant& value) {
        return qdbus_cast<QList<int>>(value.value<QDBusArgument>());
    }
    // A red picture written into the home folder and added by script.
    void addRedPhoto(int width, int height, const char* name = "a.png") {
        writeImage(QDir::home().filePath(str(name)), solidImage(width, height, Qt::red), "png");
        ASSERT_EQ(call("AddPhoto", {{str("File"), str("~/") + str(name)}}), QString());
    }
    // A master of one print area over the whole page, chosen by script.
    void selectWholePageMaster(Size page) {
        // The master is written into the library first; the script then selects it by
        // kWholePageMasterID, the same id that TearDown removes.
        ASSERT_TRUE(installWholePageMaster(page));
        ASSERT_EQ(call("SelectMasterTemplate", {{str("DocumentID"), str(kWholePageMasterID)}}),
                  QString());
    }
};

} // namespace

TEST_F(ScriptingBusTest, AddPhotoOverTheBusAndItsRefusals) {
    // A 40 by 30 JPEG in the home folder, added below as "~/a.jpg".
    writeImage(QDir::home().filePath(str("a.jpg")), solidImage(40, 30, Qt::red), "jpg");
    // A folder, a missing name and a text file are the refusals' inputs; none of them is a
    // picture.
    const QString folder = QDir::home().filePath(str("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile notes(QDir::home().filePath(str("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a photo\n");
    notes.close();
    // A successful add answers with no error and leaves one undo group named "Add Photo" on the
    // document's undo manager.
    EXPECT_EQ(call("AddPhoto", {{str("File"), str("~/a.jpg")}}), QString());
    ASSERT_EQ(document->fileCatalog().fileCount(), 1);
    EXPECT_EQ(document->undoManager()->undoActionName(), str("Add Photo"));
    // Undo takes the photo out and redo brings it back, so the whole add is one group the user can
    // undo.
    document->undoManager()->undo();
    EXPECT_EQ(document->fileCatalog().fileCount(), 0);
    document->undoManager()->redo();
    ASSERT_EQ(document->fileCatalog().fileCount(), 1);
    // Each refusal must name what was wrong: the file's name when the path is bad, the key "File"
    // when its value is a number, and the key "Picture" when the key is one AddPhoto does not
    // take.
    struct Case {
        QVariantMap arguments;
        const char* named;
    } cases[] = {
        {{{str("File"), folder}}, "folder"},
        {{{str("File"), str("~/missing.jpg")}}, "missing.jpg"},
        {{{str("File"), str("~/notes.txt")}}, "notes.txt"},
        {{{str("File"), 7}}, "File"},
        {{{str("Picture"), str("~/a.jpg")}}, "Picture"},
    };
    for (const Case& c : cases) {
        const QString error = call("AddPhoto", c.arguments);
        EXPECT_TRUE(error.contains(str(c.named))) << c.named << ": " << error.toStdString();
    }
    // After all five refusals the count is still the single photo added above.
    EXPECT_EQ(document->fileCatalog().fileCount(), 1);
    // Entries lists serial numbers, not positions: the one entry's value is the serial the catalog
    // gives its photo at index 0.
    EXPECT_EQ(intList(property("Entries")),
              QList<int>{document->fileCatalog().getSerialNumberAtIndex(0).toInt()});
}

// A photo whose header is sound and whose picture is damaged (a JPEG cut
// inside its scan) is refused by the first read of its picture: the script's
// AddPhoto answers then, with why as the log gives it, its entry gone, and
// nobody is alerted. A sound photo whose call went out before that answer
// joins.
TEST_F(ScriptingBusTest, AddPhotoAnswersWhatTheFirstReadOfItsPictureFound) {
    // A busy picture: every pixel differs from its neighbours.
    QImage grain(400, 300, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x) {
            // The seed is updated for each pixel with unsigned wrap-around; starting from 7 every
            // run writes the same picture.
            seed = seed * 1664525u + 1013904223u;
            // The seed's top 24 bits become the pixel's colour value.
            grain.setPixel(x, y, seed >> 8);
        }
    // writeImage answers the path it wrote, which is also the text the log and the error must
    // contain.
    const QString cut = writeImage(QDir::home().filePath(str("cut.jpg")), grain, "jpg");
    const QString sound =
        writeImage(QDir::home().filePath(str("sound.png")), solidImage(40, 30, Qt::red), "png");
    // The file keeps its first three fifths: a file of 50,000 bytes is cut to 30,000, which keeps
    // the header and stops partway through the scan.
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() * 3 / 5));
    // An asynchronous call with no timeout, so both adds can be in flight before either is
    // answered.
    const auto addPhoto = [&](const QString& path) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(str(ScriptingBus::kService), catalogPath,
                                           str(ScriptingBus::kCatalogInterface), str("AddPhoto"));
        message.setArguments({QVariant::fromValue(QVariantMap{{str("File"), path}})});
        return client.asyncCall(message, kNoCallTimeout);
    };
    // Log lines are captured from here on, so the reason the loader logs can be compared with the
    // one the script hears.
    LogCapture log;
    // The damaged photo's call goes out first and the sound one's right after, before any answer
    // has been read.
    const QDBusPendingCall cutCall = addPhoto(cut);
    const QDBusPendingCall soundCall = addPhoto(sound);
    // The damaged photo's answer is awaited first; the sound photo's call must still succeed after
    // it.
    const QString cutError = errorOf(awaitReply(cutCall));
    EXPECT_EQ(errorOf(awaitReply(soundCall)), QString());
    drainEvents();
    // The loader's line has the form "<path>: picture not decoded: <reason>"; only lines for this
    // path count.
    const QStringList logged = log.lines().filter(cut + str(": picture not decoded: "));
    ASSERT_FALSE(logged.isEmpty()) << log.lines().join(u'\n').toStdString();
    // section(..., 1) keeps the text after the separator: the reason alone.
    const QString why = logged.first().section(str(": picture not decoded: "), 1);
    EXPECT_FALSE(why.isEmpty());
    // The error the script hears must carry both the file's path and the same reason the log
    // gives.
    EXPECT_TRUE(cutError.contains(cut) && cutError.contains(why)) << cutError.toStdString();
    // Only the sound photo stays, at index 0: the damaged one's entry was taken out again.
    ASSERT_EQ(document->fileCatalog().fileCount(), 1);
    EXPECT_EQ(document->fileCatalog().getFilePathAtIndex(0), sound);
    // No message box is a child of the catalog window: the refusal went only to the script.
    EXPECT_TRUE(controllerOf(document)->window()->findChildren<QMessageBox*>().isEmpty());
}

TEST_F(ScriptingBusTest, PropertiesReadAndWriteTheDocument) {
    // Three 20 by 20 blue PNGs, named p0 to p2, added below as entries 0 to 2.
    for (int i = 0; i < 3; ++i)
        writeImage(QDir::home().filePath(str("p%1.png").arg(i)), solidImage(20, 20, Qt::blue),
                   "png");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(call("AddPhoto", {{str("File"), str("~/p%1.png").arg(i)}}), QString());
    // A set can be taken without error and still read back as another value: 1.7 is accepted and
    // reads back as 1.0.
    EXPECT_EQ(setProperty("PhotoScaling", 1.7), QString());
    EXPECT_EQ(property("PhotoScaling").toDouble(), 1.0);
    // The same holds for LayoutArrangement: 5.0 is accepted and reads back as 2.0.
    EXPECT_EQ(setProperty("LayoutArrangement", 5.0), QString());
    EXPECT_EQ(property("LayoutArrangement").toDouble(), 2.0);
    // A selection set through the property reaches the catalog's own selection, and reads back
    // unchanged.
    EXPECT_EQ(setProperty("PhotoSelection", QVariant::fromValue(QList<int>{0, 2})), QString());
    EXPECT_EQ(document->fileCatalog().getSelectedIndices(), (QList<int>{0, 2}));
    EXPECT_EQ(intList(property("PhotoSelection")), (QList<int>{0, 2}));
    // Entries can only be read: a Set on it answers an error.
    EXPECT_FALSE(setProperty("Entries", QVariant::fromValue(QList<int>{1})).isEmpty());
}

// A selection naming a photo the catalog lacks is refused whole, the error
// naming the index, and the selection stays as it was.
TEST_F(ScriptingBusTest, APhotoSelectionOutOfRangeIsRefusedNamingTheIndex) {
    // Each refused selection must name the bad index and leave the selection at {1}, the one set
    // below.
    const auto refused = [&](const QList<int>& indices, const char* named) {
        const QString error = setProperty("PhotoSelection", QVariant::fromValue(indices));
        EXPECT_TRUE(error.contains(str(named))) << named << ": " << error.toStdString();
        EXPECT_EQ(intList(property("PhotoSelection")), QList<int>{1}) << named;
    };
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(20, 20));
    // A file of its own: the catalog may still read the first.
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(20, 20, "b.png"));
    // Photo 1 is the second file; with two photos the valid indices are 0 and 1.
    ASSERT_EQ(setProperty("PhotoSelection", QVariant::fromValue(QList<int>{1})), QString());
    // {0, 5} holds one valid index and is still refused whole: 0 must not become selected. The
    // largest int is checked as well as negative and out-of-range values.
    struct Case {
        QList<int> indices;
        const char* named;
    } cases[] = {
        {{2}, "index 2"},
        {{7}, "index 7"},
        {{-1}, "index -1"},
        {{0, 5}, "index 5"},
        {{2147483647}, "index 2147483647"},
    };
    for (const Case& c : cases)
        refused(c.indices, c.named);
    // The refusal says which indices there are; an empty list selects nothing.
    EXPECT_TRUE(
        setProperty("PhotoSelection", QVariant::fromValue(QList<int>{2})).contains(str("0 to 1")));
    // An empty list is taken, not refused, and leaves no photo selected.
    EXPECT_EQ(setProperty("PhotoSelection", QVariant::fromValue(QList<int>{})), QString());
    EXPECT_EQ(intList(property("PhotoSelection")), QList<int>{});
}

TEST_F(ScriptingBusTest, CommandsReachTheirHandlers) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(20, 20));
    // RotateCW and Enhance act on the selected photo, so photo 0 is selected first.
    document->fileCatalog().setSelectionAtIndex(0);
    EXPECT_EQ(call("RotateCW"), QString());
    EXPECT_FLOAT_EQ(
        document->fileCatalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90);
    // A contrast of 50 is stored on the photo as 1.5.
    EXPECT_EQ(call("Enhance", {{str("Contrast"), 50}}), QString());
    EXPECT_FLOAT_EQ(
        document->fileCatalog().getFileAttributeAtIndex(kCatalogAttrContrast, 0).toFloat(), 1.5f);
    // A word where a number belongs is refused, and the error names the key "Contrast".
    EXPECT_TRUE(call("Enhance", {{str("Contrast"), str("high")}}).contains(str("Contrast")));
    // An unknown DocumentID is refused, and the error names the id.
    EXPECT_TRUE(
        call("SelectMasterTemplate", {{str("DocumentID"), str("nope")}}).contains(str("nope")));
    // The catalog window shows its layout panel here, before the photograph panel is switched to
    // below.
    EXPECT_EQ(controllerOf(document)->currentViewTag(), CatalogWindowController::LayoutPanel);
    // Print to e-mail is reached: it shows the layout first.
    controllerOf(document)->switchView(CatalogWindowController::PhotographPanel);
    {
        // While these responders live, any alert is answered with its default button and any
        // dialog is rejected, so nothing waits for a click during the e-mail print.
        ModalAlert::ScopedResponder alerts(
            [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
        ModalAlert::ScopedDialogResponder dialogs([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_EQ(call("PrintToEmail", {{str("Quality"), 256}}), QString());
    }
    // After the e-mail print the window shows the layout panel again, though the photograph panel
    // was shown before the call.
    EXPECT_EQ(controllerOf(document)->currentViewTag(), CatalogWindowController::LayoutPanel);
    // Remove takes the selected photo out, leaving the catalog empty.
    EXPECT_EQ(call("Remove"), QString());
    EXPECT_EQ(document->fileCatalog().fileCount(), 0);
}

TEST(ScriptingBusWithoutBus, StartingWithoutABusWarnsAndGoesOn) {
    // A connection made under a name no bus was reached by: start() must answer false and return,
    // without aborting the test.
    ScriptingBus scripting;
    EXPECT_FALSE(scripting.start(QDBusConnection(str("not connected"))));
}

TEST_F(ScriptingBusTest, TheInterfaceFileNamesEveryCommandACatalogHandles) {
    // The dictionary's method names are sorted, so the comparison passes only if commandNames()
    // lists the same names in the same sorted order.
    QStringList methods;
    for (const ScriptingDictionary::Method& method : ScriptingBus::catalogDictionary().methods())
        methods.append(method.name);
    methods.sort();
    EXPECT_EQ(methods, document->scriptCommands().commandNames());
    // A bus client reads the same file.
    const QDBusMessage reply =
        send(catalogPath, "org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().first().toString();
    EXPECT_TRUE(xml.contains(str("<method name=\"SelectMasterTemplate\">")));
    // The XML also carries the dictionary's key annotations, such as the one for "Skip Empty".
    EXPECT_TRUE(xml.contains(str("com.varnsoft.Lumisk.Key.Skip Empty")));
}

TEST_F(ScriptingBusTest, TheCommandsEdgeCasesOverTheBus) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(20, 20));
    // A 100 by 80 page with one print area, so Print has a layout to use.
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({100, 80}));
    document->fileCatalog().setSelectionAtIndex(0);
    // Photo 0 is selected for Enhance and marked for Print.
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    CatalogWindowController* controller = controllerOf(document);
    // Reads one enhancement attribute of photo 0, as a float.
    const auto attribute = [this](int tag) {
        return document->fileCatalog().getFileAttributeAtIndex(tag, 0).toFloat();
    };
    // The adjustment palette is one shared window; the rows check whether it is shown after each
    // call.
    QWidget* palette = PixelAdjusterController::sharedPixelAdjusterController()->window();
    int panels = 0;
    int panelDPI = -1;
    int panelScope = -1;
    // Counts every dialog, which must be the print dialog, and records the controller's print
    // limit DPI and type at the moment it shows, then rejects it so nothing is printed.
    ModalAlert::ScopedDialogResponder printPanel([&](QDialog& dialog) {
        EXPECT_TRUE(qobject_cast<QPrintDialog*>(&dialog));
        ++panels;
        panelDPI = controller->printLimitDPI();
        panelScope = controller->printLimitType();
        return int(QDialog::Rejected);
    });
    // The master in use before the rows; the refused SelectMasterTemplate must leave it in place.
    const auto master = document->masterTemplate();
    // Before every row the four values are set again to 2, 0.25, 0.5 and 0.75, so each row's
    // numbers show what its call changed. Finite values beyond a limit are taken without error:
    // Brightness -250 reads 0 and 250.0 reads 2, Sharpness 12 reads 8 and -3 reads 0.
    struct Case {
        const char* method;
        QVariantMap arguments;
        // Sharpness, contrast, saturation, brightness after the call.
        float sharpness, contrast, saturation, brightness;
    } cases[] = {
        {"Enhance", {{str("Contrast"), 50}}, 2, 1.5f, 0.5f, 0.75f},
        {"Enhance", {{str("Brightness"), -250}}, 2, 0.25f, 0.5f, 0.0f},
        {"Enhance", {{str("Brightness"), 250.0}}, 2, 0.25f, 0.5f, 2.0f},
        {"Enhance", {{str("Sharpness"), 12}}, 8, 0.25f, 0.5f, 0.75f},
        {"Enhance", {{str("Sharpness"), -3}}, 0, 0.25f, 0.5f, 0.75f},
        // No keys: the palette opens and the photo keeps the first row's values.
        {"Enhance", {}, 0, 0.25f, 0.5f, 0.75f},
        {"Print", {}, 0, 0.25f, 0.5f, 0.75f},
        {"SelectMasterTemplate", {{str("DocumentID"), str("no-such-id")}}, 0, 0.25f, 0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        // The trace names the method and its first key, so a failing row can be told apart from
        // the others that share its method.
        SCOPED_TRACE(std::string(c.method) + " " +
                     (c.arguments.isEmpty() ? "" : c.arguments.firstKey().toStdString()));
        // Every row starts on the photograph panel with the palette hidden, so a row that switches
        // panels or opens the palette shows it.
        controller->switchView(CatalogWindowController::PhotographPanel);
        palette->hide();
        controller->setSharpness(2);
        controller->setContrast(0.25f);
        controller->setSaturation(0.5f);
        controller->setBrightness(0.75f);
        const QString error = call(c.method, c.arguments);
        // One pass of events lets work the call queued, such as showing the palette, finish before
        // the checks.
        QCoreApplication::processEvents();
        // The unknown template id is refused, and the master stays as it was.
        if (str(c.method) == str("SelectMasterTemplate")) {
            EXPECT_TRUE(error.contains(str("no-such-id"))) << error.toStdString();
            EXPECT_EQ(document->masterTemplate(), master);
        } else {
            EXPECT_EQ(error, QString());
        }
        // Only Enhance without keys opens the palette; Enhance with keys changes the photo
        // directly.
        EXPECT_EQ(palette->isVisible(), str(c.method) == str("Enhance") && c.arguments.isEmpty());
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrSharpness), c.sharpness);
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrContrast), c.contrast);
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrSaturation), c.saturation);
        EXPECT_FLOAT_EQ(attribute(kCatalogAttrBrightness), c.brightness);
        // Print and SelectMasterTemplate both leave the window on its layout panel.
        if (str(c.method) != str("Enhance")) {
            EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
        }
    }
    // The palette is hidden so it does not stay open into the tear-down.
    palette->hide();
    // Only the Print row showed the print dialog, and while it showed the print limit DPI and type
    // were both 0.
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(panelDPI, 0);
    EXPECT_EQ(panelScope, 0);
}

// A number that is not finite, or out of its range, is refused with an error
// naming its key, and the catalog stays as it was: no photo is changed,
// nothing is printed or written, there is nothing to undo.
TEST_F(ScriptingBusTest, ScriptedNumbersNotFiniteOrOutOfRangeAreRefusedAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    // The page matches the 40 by 30 photo, so a print that got past its checks would write a file
    // into out.
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    VQFileCatalog& catalog = document->fileCatalog();
    catalog.setSelectionAtIndex(0);
    catalog.setMarkerAtIndexTo(0, true);
    // Events run, and then the undo stack is cleared, so the selection and marker changes above
    // leave nothing to undo; after each refusal canUndo() must still be false.
    QCoreApplication::processEvents();
    document->undoManager()->removeAllActions();
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // The four enhancement values of photo 0 in a fixed order; a refused call must leave the list
    // equal to the one read before.
    const auto photo = [&] {
        QList<float> values;
        for (int tag : {kCatalogAttrSharpness, kCatalogAttrContrast, kCatalogAttrSaturation,
                        kCatalogAttrBrightness})
            values << catalog.getFileAttributeAtIndex(tag, 0).toFloat();
        return values;
    };
    const QList<float> before = photo();
    int dialogs = 0;
    // Counts dialogs and alerts instead of failing at once; each count must still be 0 at the end.
    ModalAlert::ScopedDialogResponder noDialogs([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    int alerts = 0;
    ModalAlert::ScopedResponder noAlerts([&](const ModalAlert::Request&) {
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    });
    // A NaN and a positive infinity, from the C library.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // The error must quote the named key: a NaN Contrast gives an error containing "Contrast" in
    // double quotes. Dimensions go as text of the form "{width, height}", so the text parser's
    // NaN, infinity, overflow and zero are covered too.
    struct Case {
        const char* method;
        QVariantMap arguments;
        const char* named;
    } cases[] = {
        {"Enhance", {{str("Contrast"), nan}}, "Contrast"},
        {"Enhance", {{str("Brightness"), inf}}, "Brightness"},
        {"Enhance", {{str("Contrast"), 50}, {str("Saturation"), -inf}}, "Saturation"},
        {"PrintToDisk", {{str("Path"), out}, {str("Resolution"), nan}}, "Resolution"},
        {"PrintToDisk", {{str("Path"), out}, {str("Resolution"), 0.0}}, "Resolution"},
        {"PrintToDisk", {{str("Path"), out}, {str("Resolution"), 1e7}}, "Resolution"},
        {"PrintToDisk", {{str("Path"), out}, {str("Quality"), nan}}, "Quality"},
        {"PrintToDisk", {{str("Path"), out}, {str("Quality"), 5000}}, "Quality"},
        {"PrintToDisk", {{str("Path"), out}, {str("Quality"), str("high")}}, "Quality"},
        {"PrintToEmail", {{str("Dimensions"), str("{nan, 240}")}}, "Dimensions"},
        {"PrintToEmail", {{str("Dimensions"), str("{-inf, 240}")}}, "Dimensions"},
        {"PrintToEmail", {{str("Dimensions"), str("{1e39, 240}")}}, "Dimensions"},
        {"PrintToEmail", {{str("Dimensions"), str("{0, 240}")}}, "Dimensions"},
        {"PrintToEmail", {{str("Dimensions"), str("large")}}, "Dimensions"},
        {"PrintToEmail", {{str("Quality"), -1}}, "Quality"},
        {"Print", {{str("Resolution"), -5}}, "Resolution"},
        {"Print", {{str("Resolution"), 100000}}, "Resolution"},
        {"Print", {{str("Scope"), 2}}, "Scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.named);
        const QString error = call(c.method, c.arguments);
        EXPECT_TRUE(error.contains(str("\"%1\"").arg(str(c.named)))) << error.toStdString();
        EXPECT_EQ(photo(), before);
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
    // A NaN set on a numeric property is refused as well, naming the property.
    EXPECT_EQ(setProperty("PhotoScaling", nan).contains(str("PhotoScaling")), true);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(alerts, 0);
    // No refused print to disk wrote anything into out.
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// Without interaction nobody may be there to close an alert: a print that
// fails answers its reason as the call's error, at once.
TEST_F(ScriptingBusTest, AScriptedPrintWithoutInteractionAnswersItsFailure) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    int alerts = 0;
    ModalAlert::ScopedResponder noAlerts([&](const ModalAlert::Request&) {
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    });
    // Nothing marked: nothing to print.
    document->fileCatalog().setMarkerAtIndexTo(0, false);
    // With no photo marked, a print without interaction answers an error that mentions "marked".
    EXPECT_TRUE(call("Print", {{str("Interaction"), false}}).contains(str("marked")));
    // No printer is reachable from the tests: the printer cannot start.
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    // With the photo marked the print gets as far as the printer, and its failure comes back as
    // the error text.
    const QString error = call("Print", {{str("Interaction"), false}});
    EXPECT_FALSE(error.isEmpty());
    // Neither failure brought up an alert, and no print operation is left on the controller.
    EXPECT_EQ(alerts, 0);
    EXPECT_FALSE(controllerOf(document)->printOperation());
}

TEST_F(ScriptingBusTest, PrintToDiskWithoutPathOrNameWritesVyxPhotoFilesToTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    // Without a master template nothing can be written, and the script hears so.
    EXPECT_FALSE(call("PrintToDisk", {{str("Path"), QDir::homePath()}}).isEmpty());
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    // The desktop must lie under the test's home folder, so the files are written there and not on
    // the user's desktop.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(desktop.startsWith(QDir::homePath()));
    ASSERT_TRUE(QDir().mkpath(desktop));
    // No Path and no BaseName: the files go to the desktop under the default name.
    EXPECT_EQ(call("PrintToDisk"), QString());
    const QStringList written = QDir(desktop).entryList(QDir::Files);
    ASSERT_FALSE(written.isEmpty());
    for (const QString& name : written) {
        // Every file written begins with "Vyx_Photo" and loads as an image.
        EXPECT_TRUE(name.startsWith(str("Vyx_Photo"))) << name.toStdString();
        EXPECT_FALSE(QImage(QDir(desktop).filePath(name)).isNull()) << name.toStdString();
    }
}

// While print to disk runs (here it waits on a web photo whose server never
// answers), reads are answered and everything that would change the catalog
// or start more work is refused with an error naming the print to disk; its
// own call is answered once it ends.
TEST_F(ScriptingBusTest, WhileABatchRunsChangesAndSecondBatchesAreRefusedNamingIt) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    LocalHttpServer server;
    // A second photo whose server never answers: the print to disk waits on it, so the job keeps
    // running while the calls below are made.
    ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), server, "/harbour.jpg"));
    VQFileCatalog& photos = document->fileCatalog();
    // Each photo is also an object of its own, at catalogPath + "/entry/" + its serial number.
    const int serial = photos.getFileAttributeAtIndex(kCatalogAttrSerialNumber, 0).toInt();
    const QString entry = catalogPath + str("/entry/") + QString::number(serial);
    const QString out = QDir::home().filePath(str("batch"));
    ASSERT_TRUE(QDir().mkpath(out));

    QDBusMessage batch =
        QDBusMessage::createMethodCall(str(ScriptingBus::kService), catalogPath,
                                       str(ScriptingBus::kCatalogInterface), str("PrintToDisk"));
    batch.setArguments({QVariant::fromValue(QVariantMap{{str("Path"), out}})});
    // Asynchronous with no timeout: the test goes on while the print to disk runs and its call
    // stays unanswered.
    QDBusPendingCall pending = client.asyncCall(batch, kNoCallTimeout);
    // Waits until the document reports a running job, whose title must name the work.
    ASSERT_EVENTUALLY(document->runningJob());
    const QString title = document->runningJob()->title();
    EXPECT_EQ(title, str("Print to Disk"));

    const QString other = QDir::home().filePath(str("other"));
    // A catalog method with its one map argument, answered through send so the test keeps running
    // events.
    const auto method = [&](const char* name, const QVariantMap& arguments = {}) {
        return send(catalogPath, ScriptingBus::kCatalogInterface, name,
                    {QVariant::fromValue(arguments)});
    };
    // Every call here is made while the batch runs, and its reply is stored for the checks below.
    const struct {
        const char* what;
        QDBusMessage reply;
    } refused[] = {
        {"PrintToDisk", method("PrintToDisk", {{str("Path"), other}})},
        {"Remove", method("Remove")},
        {"RotateCW", method("RotateCW")},
        {"AddPhoto", method("AddPhoto", {{str("File"), str("~/a.png")}})},
        {"PrintToEmail", method("PrintToEmail")},
        {"LayoutArrangement", send(catalogPath, "org.freedesktop.DBus.Properties", "Set",
                                   {str(ScriptingBus::kCatalogInterface), str("LayoutArrangement"),
                                    QVariant::fromValue(QDBusVariant(1.0))})},
        {"entry Export", send(entry, ScriptingBus::kEntryInterface, "Export",
                              {QVariant::fromValue(QVariantMap{{str("File"), other}})})},
        {"entry Rotation", send(entry, "org.freedesktop.DBus.Properties", "Set",
                                {str(ScriptingBus::kEntryInterface), str("Rotation"),
                                 QVariant::fromValue(QDBusVariant(90))})},
    };
    // The program's own error, not one of a wrong call, and its text names the work.
    for (const auto& r : refused) {
        // The error name is kBusyError, not one that D-Bus gives a wrong call, so a script can
        // tell work that is running from a mistake of its own.
        EXPECT_EQ(r.reply.errorName(), str(ScriptingBus::kBusyError)) << r.what;
        EXPECT_TRUE(r.reply.errorMessage().contains(title))
            << r.what << ": " << r.reply.errorMessage().toStdString();
    }
    // Reads go on, and nothing changed.
    EXPECT_EQ(intList(property("Entries")).size(), 2);
    EXPECT_EQ(property("LayoutArrangement").toDouble(), double(document->layoutArrangement()));
    EXPECT_EQ(photos.fileCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(other));
    // The batch's own call is still unanswered, since its work has not ended.
    EXPECT_FALSE(pending.isFinished());

    // The progress sheet's Cancel ends the batch; its call is answered then.
    controllerOf(document)->doProgressCancel();
    // The cancelled batch answers an error, and the document has no running job left.
    const QDBusMessage answer = awaitReply(pending);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(document->runningJob());
    // Once the job is gone, changes are taken again.
    EXPECT_EQ(call("RotateCW"), QString());
}

TEST_F(ScriptingBusTest, CatalogsFollowTheFrontWindow) {
    // A new catalog comes first in documents(), which is how SetUp found its own.
    ASSERT_TRUE(choose(*delegate->mainMenu(), "newCatalogDocument:"));
    auto* second = qobject_cast<CatalogDocument*>(
        DocumentController::sharedDocumentController().documents().first());
    ASSERT_TRUE(second && second != document);
    // Bringing the second window to the front puts the second catalog first in the Catalogs list.
    activate(controllerOf(second)->window());
    QList<Listed> listed = catalogs();
    ASSERT_EQ(listed.size(), 2);
    // The first row is the front window's catalog, with its display name; the set-up's catalog
    // follows it.
    EXPECT_NE(listed[0].path, catalogPath);
    EXPECT_EQ(listed[0].name, second->displayName());
    EXPECT_EQ(listed[1].path, catalogPath);

    // The set-up's window brought back to the front comes first again.
    activate(controllerOf(document)->window());
    listed = catalogs();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].path, catalogPath);
    EXPECT_EQ(listed[0].name, document->displayName());

    // A closed catalog leaves the list; its path is not handed out again.
    const QString secondPath = listed[1].path;
    second->close();
    // One pass of events lets the close finish before the list is read.
    QCoreApplication::processEvents();
    listed = catalogs();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].path, catalogPath);
    // A call to the closed catalog's old path now answers an error.
    EXPECT_EQ(send(secondPath, ScriptingBus::kCatalogInterface, "RotateCW",
                   {QVariant::fromValue(QVariantMap())})
                  .type(),
              QDBusMessage::ErrorMessage);
}

TEST_F(ScriptingBusTest, ACatalogIsOnTheBusFromItsOpeningWithoutBeingListed) {
    ASSERT_TRUE(choose(*delegate->mainMenu(), "newCatalogDocument:"));
    auto* second = qobject_cast<CatalogDocument*>(
        DocumentController::sharedDocumentController().documents().first());
    ASSERT_TRUE(second && second != document);
    // Numbered in the order the catalogs opened: the first is the set-up's.
    ASSERT_EQ(catalogPath, str(ScriptingBus::kRootPath) + str("/catalog/1"));
    // The second catalog is at "/catalog/2" under the root path.
    const QString secondPath = str(ScriptingBus::kRootPath) + str("/catalog/2");
    // The second catalog's properties can be read by its path while the set-up's window is still
    // in front.
    const QDBusMessage entries = send(secondPath, "org.freedesktop.DBus.Properties", "Get",
                                      {str(ScriptingBus::kCatalogInterface), str("Entries")});
    ASSERT_EQ(entries.type(), QDBusMessage::ReplyMessage) << entries.errorMessage().toStdString();
    writeImage(QDir::home().filePath(str("b.png")), solidImage(20, 10, Qt::blue), "png");
    EXPECT_EQ(errorOf(send(secondPath, ScriptingBus::kCatalogInterface, "AddPhoto",
                           {QVariant::fromValue(QVariantMap{{str("File"), str("~/b.png")}})})),
              QString());
    // The add by the second path reaches the second catalog only; the set-up's catalog stays
    // empty.
    EXPECT_EQ(second->fileCatalog().fileCount(), 1);
    EXPECT_EQ(document->fileCatalog().fileCount(), 0);
    const QList<Listed> listed = catalogs();
    ASSERT_EQ(listed.size(), 2);
    // The catalog opened last is the first row of the list.
    EXPECT_EQ(listed[0].path, secondPath);
}

namespace {

// Where a colour covers most of an image: the bounding box of its pixels.
QRect regionOf(const QImage& image, const std::function<bool(QColor)>& matches) {
    // The union of one-pixel rectangles for every matching pixel; no match leaves an empty box.
    // Red pixels at (3, 2) and (10, 5) give the box from x 3 to 10 and y 2 to 5.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (matches(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Wide thresholds, so JPEG noise along edges still counts as red.
bool isRed(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool isBlue(QColor c) {
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

// A photo whose red band lies to the right of its blue body.
bool bandOnTheRight(const QImage& image) {
    // The red box must start at most one pixel left of the blue box's right edge and be nearly as
    // tall: with blue at columns 0 to 44 and red from 45, 45 >= 43 holds.
    const QRect red = regionOf(image, isRed);
    const QRect blue = regionOf(image, isBlue);
    return !red.isEmpty() && !blue.isEmpty() && red.left() >= blue.right() - 1 &&
           red.height() >= blue.height() - 2;
}

} // namespace

TEST_F(ScriptingBusTest, APrintToDiskThatWritesNothingFailsAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // A photo cell but no print area.
    const Rect whole(0, 0, 40, 30);
    // A master on a 40 by 30 page with a photo cell and no print area.
    ASSERT_TRUE(installMasterTemplate(str("NoAreas"), {40, 30}, {{whole, std::nullopt}}));
    ASSERT_EQ(call("SelectMasterTemplate", {{str("DocumentID"), str("NoAreas")}}), QString());
    // The print to disk refuses a master without print areas, with an error saying so.
    QString error = call("PrintToDisk", {{str("Path"), out}});
    EXPECT_TRUE(error.contains(str("no print areas"))) << error.toStdString();
    // A print area beside the photo cell, not over it.
    ASSERT_TRUE(
        installMasterTemplate(str("Apart"), {80, 30}, {{Rect(0, 0, 40, 30), Rect(40, 0, 40, 30)}}));
    ASSERT_EQ(call("SelectMasterTemplate", {{str("DocumentID"), str("Apart")}}), QString());
    error = call("PrintToDisk", {{str("Path"), out}});
    EXPECT_TRUE(error.contains(str("No print area holds a photo"))) << error.toStdString();
    // Neither refused print wrote a file.
    EXPECT_TRUE(QDir(out).isEmpty());
    // With the photo in the area the same call succeeds.
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    // The same call with the whole-page master writes exactly one file.
    EXPECT_EQ(call("PrintToDisk", {{str("Path"), out}}), QString());
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
    // These two masters are removed here, since TearDown removes only the whole-page one.
    removeMasterTemplate(str("NoAreas"));
    removeMasterTemplate(str("Apart"));
}

TEST_F(ScriptingBusTest, APrintToDiskBaseNameIsAFileNameNeverAPath) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    // A nested folder, so a name with "../" would land in out and be found by the search below.
    const QString out = QDir::home().filePath(str("out/inner"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Each name climbs up, holds a separator, is absolute or ends in a slash; each must be
    // refused, naming the key "BaseName".
    for (const char* name : {"../x", "sub/x", "/tmp/x", "x/"}) {
        const QString error =
            call("PrintToDisk", {{str("Path"), out}, {str("BaseName"), str(name)}});
        EXPECT_TRUE(error.contains(str("BaseName"))) << name << ": " << error.toStdString();
    }
    // The whole home folder is searched for anything named x_*; gtest builds the failure message,
    // with next(), only when a file was found.
    QDirIterator written(QDir::homePath(), {str("x_*")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(written.hasNext()) << written.next().toStdString();
    EXPECT_TRUE(QDir(out).isEmpty());
    // A name with dots is still a name.
    EXPECT_EQ(call("PrintToDisk", {{str("Path"), out}, {str("BaseName"), str("..x")}}), QString());
    // The file name is the base name, an underscore, a four-digit number and the format's
    // extension.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{str("..x_0001.jpg")});
}

// The defaults of print to disk by script are what its interface text tells a
// script's author, and not the catalog's print-to-disk choices.
TEST_F(ScriptingBusTest, PrintToDiskDefaultsAreThoseItsInterfaceTextNames) {
    const QDBusMessage reply =
        send(catalogPath, "org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().first().toString();
    // The interface text for PrintToDisk is the XML comment just before its method element: from
    // the last "<!--" before the method up to the "-->" that follows.
    const qsizetype method = xml.indexOf(str("<method name=\"PrintToDisk\">"));
    ASSERT_GT(method, 0);
    const qsizetype start = xml.lastIndexOf(str("<!--"), method);
    // simplified() turns the comment's line breaks and runs of spaces into single spaces, so the
    // claims can be matched across lines.
    const QString text = xml.mid(start, xml.indexOf(str("-->"), start) - start).simplified();
    for (const char* claim :
         {"Format defaults to the format of the user's export default",
          "Quality (256 low, 512 normal, 768 high, 1024 best) to that format's own setting",
          "Resolution to 72 dpi", "Mirror to false", "Fails when no file was written"})
        EXPECT_TRUE(text.contains(str(claim))) << claim << "\n" << text.toStdString();

    // The catalog's print-to-disk choices: PNG at 300 dpi, mirrored.
    auto png = std::make_shared<Exporter>();
    png->setActiveExporter(str("PNG"));
    document->setPtdExporter(png);
    document->setPtdResolution(300);
    document->setPtdMirrorImage(true);
    // The user's export default: JPEG at its normal quality.
    Exporter exportDefault;
    exportDefault.setActiveExporter(str("JPEG"));
    exportDefault.setConfig(
        PropertyList::toXml(QVariantMap{{str("Format"), str("JPEG")}, {str("Quality"), 512}}));
    exportDefault.makeDefault();

    // Red on the left, blue on the right.
    QImage photo(80, 60, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            photo.setPixelColor(x, y, Qt::red);
    ASSERT_TRUE(photo.save(QDir::home().filePath(str("halves.png"))));
    ASSERT_EQ(call("AddPhoto", {{str("File"), str("~/halves.png")}}), QString());
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({80, 60}));
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_EQ(call("PrintToDisk", {{str("Path"), out}}), QString());
    const QStringList written = QDir(out).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString path = QDir(out).filePath(written.first());
    // The file is a JPEG, from the user's export default, not a PNG from the catalog's choices.
    EXPECT_TRUE(path.endsWith(str(".jpg"))) << path.toStdString();
    // JPEG at quality 75, rendered at 72 dpi: 78 x 58 pixels for the area less its edge.
    EXPECT_EQ(identify(path, str("%m %Q %w %h")).toStdString(), "JPEG 75 78 58");
    const QImage image(path);
    const QRect red = regionOf(image, isRed);
    const QRect blue = regionOf(image, isBlue);
    ASSERT_FALSE(red.isEmpty() || blue.isEmpty());
    // Red stays left of blue: the catalog's mirror choice did not apply.
    EXPECT_LT(red.center().x(), blue.center().x());
    // The export default is removed so later cases start without it.
    UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
}

TEST_F(ScriptingBusTest, AScriptFromTheScriptsMenuDrivesTheCatalogOverTheBus) {
    // A landscape photo with a red band along its top; turned clockwise the
    // band is on the right.
    QImage photo(80, 60, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 80; ++x)
            photo.setPixelColor(x, y, Qt::red);
    // JPEG at quality 95, so the colours stay within isRed and isBlue.
    ASSERT_TRUE(photo.save(QDir::home().filePath(str("band.jpg")), "JPEG", 95));
    // A 60 by 80 page, the turned photo's shape.
    ASSERT_TRUE(installWholePageMaster({60, 80}));
    QTemporaryDir out;
    // The script's last line: its work has all been answered. The file of the
    // print comes before the print's answer, and a catalog closed in between
    // fails the script.
    QTemporaryDir marks;
    const QString ended = marks.filePath(str("ended"));
    // The script goes into the Scripts folder under the test's home.
    const QString scripts = QDir::homePath() + str("/.local/share/Lumisk/Scripts");
    ASSERT_TRUE(QDir().mkpath(scripts));
    QFile script(scripts + str("/Turn and Print.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // set -e stops the script at the first failing gdbus call, so the ENDED file exists only when
    // every call succeeded. The script picks the first listed catalog, and OUT and ENDED are
    // placeholders replaced with the two paths.
    script.write(QByteArray(R"(#!/bin/sh
set -e
dest=com.varnsoft.Lumisk
catalog=$(gdbus call --session --dest $dest --object-path /com/varnsoft/Lumisk \
    --method com.varnsoft.Lumisk.Catalogs | grep -o "objectpath '[^']*'" | head -n 1 | cut -d "'" -f 2)
run() {
    method=$1
    shift
    gdbus call --session --dest $dest --object-path "$catalog" --method "$method" "$@"
}
run com.varnsoft.Lumisk.Catalog.SelectMasterTemplate "{'DocumentID': <'WholePage'>}"
run com.varnsoft.Lumisk.Catalog.AddPhoto "{'File': <'~/band.jpg'>}"
run org.freedesktop.DBus.Properties.Set com.varnsoft.Lumisk.Catalog PhotoSelection "<[0]>"
run com.varnsoft.Lumisk.Catalog.RotateCW "{}"
run com.varnsoft.Lumisk.Catalog.PrintToDisk "{'Path': <'OUT'>, 'BaseName': <'turned'>}"
touch 'ENDED'
)")
                     .replace("OUT", out.path().toUtf8())
                     .replace("ENDED", ended.toUtf8()));
    script.close();
    // The owner may run the file.
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    // The script's gdbus reaches the test's bus, not the user's.
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    auto* window = qobject_cast<QMainWindow*>(controllerOf(document)->window());
    ASSERT_TRUE(window);
    delegate->applicationDidBecomeActive();
    QAction* scriptsItem = nullptr;
    // Menu texts are compared without their mnemonic markers.
    for (QAction* each : window->menuBar()->actions())
        if (Mnemonics::plainText(each->text()) == str("Scripts"))
            scriptsItem = each;
    ASSERT_TRUE(scriptsItem && scriptsItem->menu());
    QAction* item = nullptr;
    for (QAction* each : scriptsItem->menu()->actions())
        if (Mnemonics::plainText(each->text()).startsWith(str("Turn and Print")))
            item = each;
    ASSERT_TRUE(item);
    int alerts = 0;
    // Any alert fails the test and is counted, which also ends the wait below.
    ModalAlert::ScopedResponder failures([&](const ModalAlert::Request& request) {
        ADD_FAILURE() << request.title.toStdString() << ": " << request.message.toStdString();
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    });
    item->trigger();
    // Waits for the script's last line or for an alert, whichever comes first.
    waitFor([&] { return QFileInfo::exists(ended) || alerts != 0; });
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);

    const QStringList written = QDir(out.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().startsWith(str("turned")));
    // The one file written is named from BaseName and shows the band on the right.
    EXPECT_TRUE(bandOnTheRight(QImage(QDir(out.path()).filePath(written.first()))));
    ASSERT_EQ(document->fileCatalog().fileCount(), 1);
    EXPECT_FLOAT_EQ(
        document->fileCatalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90);
    // The grid shows the photo turned once its thumbnail has come.
    controllerOf(document)->switchView(CatalogWindowController::PhotographPanel);
    // The grid is grabbed repeatedly until the turned thumbnail shows.
    QWidget* grid = controllerOf(document)->fileCatalogScrollView();
    ASSERT_TRUE(grid);
    EXPECT_EVENTUALLY(bandOnTheRight(grid->grab().toImage()));
}

TEST_F(ScriptingBusTest, ASecondInstanceFindsTheNameTakenAndGoesOnWithout) {
    ScriptingBus second;
    // A second ScriptingBus on another connection to the same bus finds the service name taken and
    // answers false.
    EXPECT_FALSE(second.start(bus.connect(str("second"))));
    // The first one still answers.
    EXPECT_EQ(catalogs().size(), 1);
}

// Every call answers how its work really ended: the work stopped by the user
// in its progress sheet, a mail route that failed, a value no command takes, a
// file that holds no picture, a layout without photos. Each is answered once
// the work has ended, through the bus as a script hears it.
TEST_F(ScriptingBusTest, EachCallAnswersHowItsWorkEnded) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    VQFileCatalog& photos = document->fileCatalog();
    CatalogWindowController* controller = controllerOf(document);
    LocalHttpServer server;
    // A web photo at index 1 whose server never answers; a job that needs it waits until
    // cancelled.
    ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), server, "/late.png"));
    // Mail routes: one that records what it was handed, one that fails.
    const QString bridges = VQMailer().bridgePath();
    ASSERT_TRUE(QDir().mkpath(bridges));
    const QString record = QDir(bridges).filePath(str("record"));
    const auto bridge = [&](const char* name, const QByteArray& script) {
        QFile file(QDir(bridges).filePath(str(name) + str(".txt")));
        return file.open(QIODevice::WriteOnly) && file.write(script) == script.size();
    };
    // The recorder writes the attachments it is handed, one per line, into the file "record".
    ASSERT_TRUE(bridge("Recorder", "printf '%s\\n' @ATTACHMENTS@ > record\n"));
    // The broken route writes a message to standard error and exits with 3; the script must hear
    // that message.
    ASSERT_TRUE(bridge("Broken", "echo 'no mail program here' >&2; exit 3\n"));
    // Chooses the mail route by name through the user defaults.
    const auto route = [](const char* name) {
        UserDefaults::standardUserDefaults().setObjectForKey(str(name),
                                                             str(VQMailer::kMailerRouteKey));
    };
    // A .jpg whose bytes are text, for AddPhoto's refusal.
    QFile broken(QDir::home().filePath(str("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("these bytes are no picture");
    broken.close();
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Marks the local photo and the web photo, then drains events so the marks have been applied
    // before the call.
    const auto marked = [&](bool local, bool web) {
        photos.setMarkerAtIndexTo(0, local);
        photos.setMarkerAtIndexTo(1, web);
        drainEvents();
    };
    int alerts = 0;
    ModalAlert::ScopedResponder noAlerts([&](const ModalAlert::Request&) {
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    });

    // The rows run in order and share state: the markers set by one row's prepare stay for the
    // rows after it, until another row changes them.
    const struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* method;
        QVariantMap arguments;
        // The user presses Cancel in the work's progress sheet.
        bool stopped;
        // A text the error holds; null for success.
        const char* error;
    } cases[] = {
        {"print to disk stopped",
         [&] { marked(true, true); },
         "PrintToDisk",
         {{str("Path"), out}},
         true,
         "cancelled"},
        {"e-mail stopped",
         [&] { route("Recorder"); },
         "PrintToEmail",
         {},
         true,
         "stopped: nothing was sent"},
        {"mail route failed",
         [&] { marked(true, false), route("Broken"); },
         "PrintToEmail",
         {},
         false,
         "no mail program here"},
        {"e-mail handed over", [&] { route("Recorder"); }, "PrintToEmail", {}, false, nullptr},
        {"unknown format",
         [] {},
         "PrintToDisk",
         {{str("Path"), out}, {str("Format"), str("nonsense")}},
         false,
         "JPEG"},
        {"format in another case",
         [] {},
         "PrintToDisk",
         {{str("Path"), out}, {str("Format"), str("tiff")}},
         false,
         "\"tiff\""},
        {"not a picture",
         [] {},
         "AddPhoto",
         {{str("File"), str("~/broken.jpg")}},
         false,
         "broken.jpg"},
        {"nothing to print to disk",
         [&] { marked(false, false); },
         "PrintToDisk",
         {{str("Path"), out}},
         false,
         "No photo is marked for printing."},
        {"nothing to mail", [&] { route("Recorder"); }, "PrintToEmail", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // The record file is removed, so only a route run by this row can create it again.
        QFile::remove(record);
        const QStringList before = QDir(out).entryList(QDir::Files | QDir::Hidden);
        QDBusMessage message =
            QDBusMessage::createMethodCall(str(ScriptingBus::kService), catalogPath,
                                           str(ScriptingBus::kCatalogInterface), str(c.method));
        message.setArguments({QVariant::fromValue(c.arguments)});
        const QDBusPendingCall pending = client.asyncCall(message, kNoCallTimeout);
        // For a stopped row the cancel button is clicked only once the job runs and its sheet
        // shows with Cancel enabled.
        if (c.stopped) {
            ASSERT_EVENTUALLY(document->runningJob() && controller->progressPanel() &&
                              controller->progressPanel()->isVisible() &&
                              controller->progressPanel()->cancelButton()->isEnabled());
            // Not answered while its work waits on the photo from the web.
            EXPECT_FALSE(pending.isFinished());
            controller->progressPanel()->cancelButton()->click();
        }
        // Every row's call is awaited after its work ended; no running job may be left.
        const QDBusMessage answer = awaitReply(pending);
        ASSERT_TRUE(pending.isFinished());
        EXPECT_FALSE(document->runningJob());
        if (!c.error) {
            EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage)
                << answer.errorMessage().toStdString();
        } else {
            // Failures use the standard D-Bus Failed name, unlike the busy refusals.
            EXPECT_EQ(answer.errorName(), str("org.freedesktop.DBus.Error.Failed"));
            EXPECT_TRUE(answer.errorMessage().contains(str(c.error)))
                << answer.errorMessage().toStdString();
        }
        // What was handed to the mail route, when something was.
        if (str(c.what) == str("e-mail handed over")) {
            EXPECT_TRUE(QFileInfo::exists(record));
        } else {
            EXPECT_FALSE(QFileInfo::exists(record));
        }
        // Rows not stopped by the user leave out exactly as it was before the call.
        if (!str(c.what).contains(str("stopped"))) {
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), before);
        }
        // A folder the answer names holds what was made before the stop.
        static const QRegularExpression namedFolder(str("“(.+)”"));
        if (const QRegularExpressionMatch named = namedFolder.match(answer.errorMessage());
            named.hasMatch()) {
            EXPECT_FALSE(QDir(named.captured(1)).isEmpty(QDir::Files))
                << named.captured(1).toStdString();
        }
    }
    // Both photos remain: the picture that failed to load added nothing.
    EXPECT_EQ(photos.fileCount(), 2);
    EXPECT_EQ(alerts, 0);
    // The mail route is removed so later cases start without one.
    UserDefaults::standardUserDefaults().removeObjectForKey(str(VQMailer::kMailerRouteKey));
}

// A job without a progress sheet (one file to make, waiting on a photo from
// the web): the menus leave at hand what only shows the window, and Close,
// which stops the job as closing the window does; what would change the
// catalog or start more work waits.
TEST_F(ScriptingBusTest, WhileAJobRunsCloseStopsItAndWhatWouldChangeTheCatalogWaits) {
    ASSERT_NO_FATAL_FAILURE(addRedPhoto(40, 30));
    ASSERT_NO_FATAL_FAILURE(selectWholePageMaster({40, 30}));
    LocalHttpServer server;
    ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), server, "/late.png"));
    VQFileCatalog& photos = document->fileCatalog();
    // Photo 0 is unmarked and selected; events are drained so the change has been applied before
    // the call.
    photos.setMarkerAtIndexTo(0, false);
    photos.setSelectionAtIndex(0);
    drainEvents();
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    QDBusMessage batch =
        QDBusMessage::createMethodCall(str(ScriptingBus::kService), catalogPath,
                                       str(ScriptingBus::kCatalogInterface), str("PrintToDisk"));
    batch.setArguments({QVariant::fromValue(QVariantMap{{str("Path"), out}})});
    const QDBusPendingCall pending = client.asyncCall(batch, kNoCallTimeout);
    ASSERT_EVENTUALLY(document->runningJob());
    CatalogWindowController* controller = controllerOf(document);
    // This job shows no progress sheet.
    EXPECT_FALSE(controller->progressPanel() && controller->progressPanel()->isVisible());

    MainMenu& menu = *delegate->mainMenu();
    // Finds the menu that holds the item, runs that menu's aboutToShow so its items are updated,
    // reads the state and closes it; an item in no menu fails the test.
    const auto enabled = [&menu](const char* action) {
        QAction* item = menu.itemWithAction(str(action));
        for (QMenu* m : menu.menus())
            if (item && m->actions().contains(item)) {
                QMetaObject::invokeMethod(m, "aboutToShow");
                const bool on = item->isEnabled();
                QMetaObject::invokeMethod(m, "aboutToHide");
                return on;
            }
        ADD_FAILURE() << "no item " << action;
        return false;
    };
    // Items that only show or copy stay enabled while the job runs, and Close does too.
    for (const char* action :
         {"performClose:", "toggleCatalogDrawer:", "toggleToolbar:", "showPhotoInfo:", "copy:"})
        EXPECT_TRUE(enabled(action)) << action;
    // Items that would change the catalog or start more work are disabled while the job runs.
    for (const char* action :
         {"removeFiles:", "rotateImageRight:", "printToDisk:", "printDocument:", "addFiles:",
          "undo:", "paste:", "clear:", "saveDocument:", "chooseTemplate:", "nextSelection:"})
        EXPECT_FALSE(enabled(action)) << action;

    // Close, and Don't Save: the job stops, its call hears so, the catalog goes.
    ModalAlert::ScopedResponder dontSave(
        [](const ModalAlert::Request&) { return int(ModalAlert::AlternateReturn); });
    ASSERT_TRUE(choose(menu, "performClose:"));
    // The close stopped the job: its call answers an error, the catalog leaves the list and out
    // stays empty.
    const QDBusMessage answer = awaitReply(pending);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(catalogs().isEmpty());
    EXPECT_TRUE(QDir(out).isEmpty());
}
