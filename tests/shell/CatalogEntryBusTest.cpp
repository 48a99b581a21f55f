// The photos of a catalog as objects of their own on a private session bus:
// properties read and written by a bus client, and the export written into
// folders of the temporary home and read back by Qt's image readers.
#include "ScriptedApplication.h"
#include "catalog/CatalogEntry.h"
#include "catalog/CatalogFixture.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "photoview/PhotoInfoWindowController.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/ScriptingBus.h"
#include "support/ExportQuestions.h"
#include "support/FullFileSystem.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Converts a UTF-8 literal to a QString; every property name, key and expected text in these tests
// goes through it.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Looks a key up among the localized strings, so the tests compare against the texts the interface
// shows under whatever language is active.
QString text(const char* key) {
    return localizedString(str(key));
}

// The bus interface each catalog entry object answers; its properties are read and written through
// the standard Properties interface named just below, not through this one.
constexpr char kEntryInterface[] = "com.varnsoft.Lumisk.CatalogEntry";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// Answers an empty byte array when the file cannot be opened, so a missing file never equals a
// non-empty expected content such as "old".
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate drops any longer earlier content, so the file holds exactly these bytes; the ASSERT
// only leaves this helper on failure, and the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Joins the scripted application (document, bus client, alerts) with the helpers that answer the
// export questions, so exports run without a person at the dialogs.
class CatalogEntryBusTest : public ScriptedApplication, public ExportQuestions {
protected:
    // The saved export settings are removed before the application starts, so each test begins
    // from the default export configuration; the question answering starts only once the
    // application is up.
    void SetUp() override {
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
        ScriptedApplication::SetUp();

        answerExportQuestions();
    }
    // Undoes SetUp in reverse order, and removes the export settings again so whatever an export
    // saved does not reach the next test.
    void TearDown() override {
        stopAnsweringExportQuestions();
        ScriptedApplication::TearDown();
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
    }

    VQFileCatalog& catalog() { return document->fileCatalog(); }

    // A photo file in the home folder, appended; answers its serial number.
    int addPhoto(const char* name, int width = 40, int height = 30) {
        // The format follows the suffix: "IMG_0001.png" is written as PNG, any other name such as
        // "photo.jpg" as JPEG.
        const QString path = QDir::home().filePath(str(name));
        const char* format = QFileInfo(path).suffix() == str("png") ? "png" : "jpg";
        writeImage(path, solidImage(width, height, Qt::darkGreen), format);
        // Events are drained so the new entry and its bus object are in place before its serial
        // number is read.
        EXPECT_TRUE(catalog().addFileEntry(path));
        drainEvents();
        // The appended photo is the last entry, so its serial is read at index fileCount() - 1.
        return catalog().getSerialNumberAtIndex(catalog().fileCount() - 1).toInt();
    }

    // Objects are addressed by serial number, not index: serial 3 is "<catalog path>/entry/3",
    // which is why an object keeps its photo when entries move.
    QString entryPath(int serial) const {
        return catalogPath + str("/entry/") + QString::number(serial);
    }

    // Properties.Get answers the value wrapped in a QDBusVariant, which is unwrapped here; on an
    // error the reply has no arguments and an invalid QVariant comes back, so the caller's
    // comparison fails too.
    QVariant get(int serial, const char* name) {
        const QDBusMessage reply =
            send(entryPath(serial), kProperties, "Get", {str(kEntryInterface), str(name)});
        EXPECT_EQ(errorOf(reply), QString()) << name;
        if (reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    // GetAll answers a map of strings to variants that arrives as a QDBusArgument; qdbus_cast
    // turns it into a QVariantMap.
    QVariantMap getAll(int serial) {
        const QDBusMessage reply =
            send(entryPath(serial), kProperties, "GetAll", {str(kEntryInterface)});
        EXPECT_EQ(errorOf(reply), QString());
        if (reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QVariantMap>(reply.arguments().first().value<QDBusArgument>());
    }
    // The error's text; empty when the value was taken.
    QString set(int serial, const char* name, const QVariant& value) {
        return errorOf(
            send(entryPath(serial), kProperties, "Set",
                 {str(kEntryInterface), str(name), QVariant::fromValue(QDBusVariant(value))}));
    }
    // The export of the photo as a PNG into the folder, answered once it ends.
    QDBusPendingCall startExport(int serial, const QString& folder) {
        // Built by hand and sent with asyncCall because the export may wait on a held web server;
        // kNoCallTimeout keeps the pending reply from expiring meanwhile.
        QDBusMessage exporting = QDBusMessage::createMethodCall(
            str(ScriptingBus::kService), entryPath(serial), str(kEntryInterface), str("Export"));
        exporting.setArguments(
            {QVariant::fromValue(QVariantMap{{str("File"), folder}, {str("Format"), str("PNG")}})});
        return client.asyncCall(exporting, kNoCallTimeout);
    }
    // Unlike startExport, waits for the reply; empty text means the export succeeded.
    QString exportPhoto(int serial, const QVariantMap& arguments) {
        return errorOf(
            send(entryPath(serial), kEntryInterface, "Export", {QVariant::fromValue(arguments)}));
    }

    // Hidden files are listed too, so a hidden file left by a failed write would show up; names
    // are sorted for a stable comparison.
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // A server's answer that never comes, and one of a 300 x 100 PNG.
    static LocalHttpServer::Reply heldReply() {
        // With hang set, the server keeps the request open without answering until setReply
        // replaces the reply.
        LocalHttpServer::Reply held;
        held.hang = true;
        return held;
    }
    static LocalHttpServer::Reply widePicture() {
        LocalHttpServer::Reply picture;
        picture.contentType = "image/png";
        // The 300 x 100 size is what the web tests later expect as "{300, 100}" and "300 x 100".
        picture.body = encodedImage(solidImage(300, 100, Qt::darkCyan), "png");
        return picture;
    }

    // Photos > Add URL…, the address typed into the sheet and OK clicked;
    // answers the new photo's serial number.
    int addByAddress(const QByteArray& address) {
        // Kept to wait for exactly one new entry, since the entry is added after the sheet closes.
        const int before = catalog().fileCount();
        // Answers the modal sheet opened by the menu command: the address is typed into the field,
        // and returning Accepted stands for clicking the default button; if the field or the
        // button is missing the sheet is rejected, no entry comes, and the wait below fails.
        ModalAlert::ScopedDialogResponder sheet([&address](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), str("URLLocator"));
            auto* field = dialog.findChild<QLineEdit*>(str("urlTextField"));
            QPushButton* ok = nullptr;
            for (QPushButton* button : dialog.findChildren<QPushButton*>())
                if (button->isDefault())
                    ok = button;
            EXPECT_TRUE(field && ok);
            if (!field || !ok)
                return int(QDialog::Rejected);
            QTest::keyClicks(field, QString::fromLatin1(address));
            // The default button being enabled shows that the typed address was taken as valid.
            EXPECT_TRUE(ok->isEnabled());
            return int(QDialog::Accepted);
        });
        // Runs the menu item whose action is "addURL:", as a click on Photos > Add URL… would.
        EXPECT_TRUE(choose(*delegate->mainMenu(), "addURL:"));
        EXPECT_TRUE(waitFor([&] { return catalog().fileCount() == before + 1; }));
        return catalog().getSerialNumberAtIndex(catalog().fileCount() - 1).toInt();
    }
};

} // namespace

// A first photo is added so the photo checked is the second entry, whose serial and path differ
// from those at index 0.
TEST_F(CatalogEntryBusTest, AnEntryAnswersItsPropertiesUnderItsScriptingKeys) {
    addPhoto("first.jpg");
    const int serial = addPhoto("photo.jpg", 40, 30);
    const QVariantMap all = getAll(serial);
    QStringList expectedNames;
    // Each scripting key becomes a property name by upper-casing its first letter, e.g.
    // "serialNumber" gives "SerialNumber"; both lists are sorted, so order does not count but a
    // duplicate or a missing name does.
    for (const QString& key : CatalogEntry::kvcKeys())
        expectedNames.append(key.left(1).toUpper() + key.mid(1));
    QStringList names = all.keys();
    names.sort();
    expectedNames.sort();
    EXPECT_EQ(names, expectedNames);

    EXPECT_EQ(all.value(str("SerialNumber")).toInt(), serial);
    EXPECT_EQ(all.value(str("Name")).toString(), str("photo.jpg"));
    EXPECT_EQ(all.value(str("Path")).toString(), QDir::home().filePath(str("photo.jpg")));
    EXPECT_EQ(all.value(str("Selected")), QVariant(false));
    // A fresh entry answers not selected but marked.
    EXPECT_EQ(all.value(str("Marked")), QVariant(true));
    // These five numbers answer 0 for a photo that has not been adjusted.
    for (const char* percent : {"Saturation", "Brightness", "Contrast", "Sharpness", "Rotation"})
        EXPECT_EQ(all.value(str(percent)), QVariant(0)) << percent;
    // Crop, Offset and Dimensions are answered as text; an empty crop is "{{0, 0}, {0, 0}}", and
    // the dimensions are those of the 40 x 30 image written by addPhoto.
    EXPECT_EQ(all.value(str("Crop")).toString(), str("{{0, 0}, {0, 0}}"));
    EXPECT_EQ(all.value(str("Offset")).toString(), str("{0, 0}"));
    EXPECT_EQ(all.value(str("Dimensions")).toString(), str("{40, 30}"));
    EXPECT_EQ(get(serial, "Name").toString(), str("photo.jpg"));

    // Introspection must list the entry interface, its Export method and Rotation as a read-write
    // int (type "i").
    const QDBusMessage introspection =
        send(entryPath(serial), "org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_FALSE(introspection.arguments().isEmpty());
    const QString xml = introspection.arguments().first().toString();
    EXPECT_TRUE(xml.contains(str("<interface name=\"com.varnsoft.Lumisk.CatalogEntry\">")));
    EXPECT_TRUE(xml.contains(str("<method name=\"Export\">")));
    EXPECT_TRUE(xml.contains(str("<property name=\"Rotation\" type=\"i\" access=\"readwrite\"/>")));
}

// The table sets a property, then checks the stored attribute and what Get answers.
TEST_F(CatalogEntryBusTest, SettersClampMapPercentsAndTakeOnlyQuarterTurns) {
    const int serial = addPhoto("photo.jpg");
    struct Case {
        const char* property;
        QVariant value;
        int attribute;
        QVariant stored; // the catalog's attribute afterwards
        QVariant answer; // the property afterwards
    } cases[] = {
        {"Saturation", 150, kCatalogAttrSaturation, 2.0f, 100},
        {"Saturation", -30, kCatalogAttrSaturation, 0.7f, -30},
        {"Brightness", -250, kCatalogAttrBrightness, 0.0f, -100},
        {"Contrast", 45, kCatalogAttrContrast, 1.45f, 45},
        {"Sharpness", 12, kCatalogAttrSharpness, 8, 8},
        {"Sharpness", -1, kCatalogAttrSharpness, 0, 0},
        {"Rotation", 90, kCatalogAttrRotation, 90.0f, 90},
        {"Rotation", -270, kCatalogAttrRotation, -270.0f, -270},
        {"Rotation", 45, kCatalogAttrRotation, -270.0f, -270},
        {"Rotation", 360, kCatalogAttrRotation, -270.0f, -270},
        {"Rotation", 180, kCatalogAttrRotation, 180.0f, 180},
        {"Selected", true, kCatalogAttrSelected, true, true},
        {"Marked", false, kCatalogAttrMarked, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set(serial, c.property, c.value), QString()) << c.property;
        // Index 0 is the only photo in this test.
        const QVariant stored = catalog().getFileAttributeAtIndex(c.attribute, 0);
        // Float attributes are compared with a tolerance; ints and bools go through toInt, so true
        // compares as 1.
        if (c.stored.typeId() == QMetaType::Float)
            EXPECT_FLOAT_EQ(stored.toFloat(), c.stored.toFloat())
                << c.property << " " << c.value.toInt();
        else
            EXPECT_EQ(stored.toInt(), c.stored.toInt()) << c.property << " " << c.value.toInt();
        EXPECT_EQ(get(serial, c.property), c.answer) << c.property << " " << c.value.toInt();
    }
}

// Crop and Offset are set and answered in their text forms, and the test checks the Rect or Point
// they are stored as.
TEST_F(CatalogEntryBusTest, CropAndOffsetAreTheirTextFormsThroughTheTypedSetters) {
    const int serial = addPhoto("photo.jpg", 40, 30);
    EXPECT_EQ(set(serial, "Crop", str("{{5, 4}, {20, 10}}")), QString());
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), Rect(5, 4, 20, 10));
    EXPECT_EQ(get(serial, "Crop").toString(), str("{{5, 4}, {20, 10}}"));
    // The typed setter keeps a crop inside the photo.
    EXPECT_EQ(set(serial, "Crop", str("{{30, 25}, {20, 10}}")), QString());
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), Rect(20, 20, 20, 10));
    // Offsets are floats, so -3.5 is stored and answered without rounding.
    EXPECT_EQ(set(serial, "Offset", str("{-3.5, 7}")), QString());
    EXPECT_EQ(catalog().getFileImageOffsetAtIndex(0), (Point{-3.5f, 7}));
    EXPECT_EQ(get(serial, "Offset").toString(), str("{-3.5, 7}"));
}

// Only a value that really changes posts a property notice.
TEST_F(CatalogEntryBusTest, OnlyAChangePostsOnePropertyNoticeAndItIsUndoable) {
    const int serial = addPhoto("photo.jpg");
    NoticeRecorder recorder(&catalog());
    struct Case {
        const char* property;
        QVariant value;
        int notices;
    } cases[] = {
        {"Selected", false, 0}, // as it is
        {"Selected", true, 1},        {"Selected", true, 0},
        {"Rotation", 45, 0},          {"Rotation", 0, 0},
        {"Saturation", 0, 0},         {"Saturation", 20, 1},
        {"Saturation", 20, 0},        {"Sharpness", 9, 1},
        {"Sharpness", 8, 0},          {"Crop", str("{{0, 0}, {0, 0}}"), 0},
        {"Offset", str("{0, 0}"), 0}, {"Offset", str("{1, 2}"), 1},
    };
    for (const Case& c : cases) {
        recorder.clear();
        EXPECT_EQ(set(serial, c.property, c.value), QString());
        EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), c.notices)
            << c.property << " " << c.value.toString().toStdString();
    }
    // The last change, the offset to {1, 2}, is on the undo stack, and undoing it brings back {0,
    // 0}.
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->undo();
    EXPECT_EQ(get(serial, "Offset").toString(), str("{0, 0}"));
}

// The entry's own setters are called directly, with no bus call in between, so all three changes
// fall in one pass of the event loop.
TEST_F(CatalogEntryBusTest, ChangesInOnePassOfTheEventLoopPostOneNotice) {
    addPhoto("photo.jpg");
    NoticeRecorder recorder(&catalog());
    const std::shared_ptr<CatalogEntry> entry = document->valueInEntriesAtIndex(0);
    ASSERT_TRUE(entry);
    entry->setSaturation(10);
    entry->setContrast(10);
    entry->setMarked(false);
    // No notice yet: the change notice is only queued until events are processed.
    EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), 0) << "queued, not posted";
    drainEvents();
    // Draining events posts the queued notice once for all three changes.
    EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), 1);
}

// Moving index 0 to index 2 with two entries puts the first photo last, at index 1.
TEST_F(CatalogEntryBusTest, TheObjectFollowsItsPhotoAcrossMoves) {
    const int first = addPhoto("first.jpg");
    addPhoto("second.jpg");
    catalog().moveEntryFromIndexToIndex(0, 2);
    drainEvents();
    ASSERT_EQ(catalog().getSerialNumberAtIndex(1).toInt(), first);
    // The object found by the first photo's serial still answers that photo, and selecting through
    // it selects index 1.
    EXPECT_EQ(get(first, "Name").toString(), str("first.jpg"));
    EXPECT_EQ(set(first, "Selected", true), QString());
    EXPECT_EQ(catalog().getSelectedIndices(), QList<int>{1});
}

// A rotation and a crop are set before the removal, so the neutral answers below cannot be values
// kept from before.
TEST_F(CatalogEntryBusTest, ARemovedEntryAnswersNeutralValuesIgnoresChangesAndExportsNothing) {
    const int gone = addPhoto("gone.jpg", 40, 30);
    addPhoto("kept.jpg");
    ASSERT_EQ(set(gone, "Rotation", 90), QString());
    ASSERT_EQ(set(gone, "Crop", str("{{5, 4}, {20, 10}}")), QString());
    catalog().removeSerialNumberEntry(gone);
    drainEvents();
    ASSERT_EQ(catalog().fileCount(), 1);

    // The object of a removed serial still answers, keeping its serial number, but gives empty
    // texts, false, zeros and an empty crop and size.
    const QVariantMap all = getAll(gone);
    EXPECT_EQ(all.value(str("SerialNumber")).toInt(), gone);
    EXPECT_EQ(all.value(str("Name")).toString(), QString());
    EXPECT_EQ(all.value(str("Path")).toString(), QString());
    EXPECT_EQ(all.value(str("Selected")), QVariant(false));
    EXPECT_EQ(all.value(str("Marked")), QVariant(false));
    for (const char* number : {"Saturation", "Brightness", "Contrast", "Sharpness", "Rotation"})
        EXPECT_EQ(all.value(str(number)), QVariant(0)) << number;
    EXPECT_EQ(all.value(str("Crop")).toString(), str("{{0, 0}, {0, 0}}"));
    EXPECT_EQ(all.value(str("Offset")).toString(), str("{0, 0}"));
    EXPECT_EQ(all.value(str("Dimensions")).toString(), str("{0, 0}"));

    NoticeRecorder recorder(&catalog());
    // The selection is cleared and its notice drained before counting, so only the sets below can
    // add notices.
    catalog().clearSelection();
    drainEvents();
    recorder.clear();
    // Sets on the removed entry answer no error, yet nothing changes: nothing is selected, the
    // kept photo at index 0 keeps its stored saturation of 1.0 (a 0 percent), and no notice is
    // posted.
    EXPECT_EQ(set(gone, "Selected", true), QString());
    EXPECT_EQ(set(gone, "Saturation", 50), QString());
    EXPECT_TRUE(catalog().getSelectedIndices().isEmpty());
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSaturation, 0).toFloat(), 1.0f);
    EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), 0);

    const QString folder = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Exporting a removed entry answers an error, writes nothing and shows no alert.
    EXPECT_FALSE(exportPhoto(gone, {{str("File"), folder}}).isEmpty());
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

// Each case must answer an error: a value of the wrong type (text for a percent, an int for a
// bool, an int for a crop, a double for a rotation), a read-only property (Name, Dimensions,
// SerialNumber) or an unknown one.
TEST_F(CatalogEntryBusTest, WrongValuesAndReadOnlyPropertiesAreRefused) {
    const int serial = addPhoto("photo.jpg");
    struct Case {
        const char* property;
        QVariant value;
    } cases[] = {
        {"Saturation", str("high")}, {"Selected", 1},        {"Crop", 7},
        {"Rotation", 90.0},          {"Name", str("x.jpg")}, {"Dimensions", str("{1, 1}")},
        {"SerialNumber", 5},         {"Colour", str("red")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(set(serial, c.property, c.value).isEmpty()) << c.property;
    // The refused sets left rotation and saturation at 0.
    EXPECT_EQ(get(serial, "Rotation"), QVariant(0));
    EXPECT_EQ(get(serial, "Saturation"), QVariant(0));

    // Export arguments of the wrong type, or with an unknown key, are refused with an error that
    // names the key.
    struct Argument {
        QVariantMap arguments;
        const char* named;
    } arguments[] = {
        {{{str("Quality"), str("high")}}, "Quality"},
        {{{str("Replacing"), 1}}, "Replacing"},
        {{{str("Folder"), str("/tmp")}}, "Folder"},
    };
    for (const Argument& a : arguments) {
        const QString error = exportPhoto(serial, a.arguments);
        EXPECT_TRUE(error.contains(str(a.named))) << a.named << ": " << error.toStdString();
    }
    EXPECT_TRUE(alerts.isEmpty());
}

// Texts that are not exactly the form with finite numbers, a crop of negative
// size and a quality out of range are refused, naming the property or key, and
// the photo stays as it was.
TEST_F(CatalogEntryBusTest, NumbersNotFiniteOrOutOfRangeAreRefusedAndChangeNothing) {
    // Known values are set first and the undo stack is cleared, so canUndo being false at the end
    // shows that no refused set was recorded.
    const int serial = addPhoto("photo.jpg", 40, 30);
    ASSERT_EQ(set(serial, "Crop", str("{{5, 4}, {20, 10}}")), QString());
    ASSERT_EQ(set(serial, "Offset", str("{1, 2}")), QString());
    document->undoManager()->removeAllActions();
    struct Case {
        const char* property;
        const char* value;
    } cases[] = {
        {"Crop", "{{-nan, 0}, {10, 10}}"},
        {"Crop", "{{0, 0}, {-inf, 10}}"},
        {"Crop", "{{0, 0}, {1e39, 10}}"},
        {"Crop", "{{0, 0}, {-5, 10}}"},
        {"Crop", "none"},
        {"Crop", "{{0, 0}, {10}}"},
        {"Offset", "{-nan, 0}"},
        {"Offset", "{0, 1e39}"},
        {"Offset", "left"},
    };
    for (const Case& c : cases) {
        const QString error = set(serial, c.property, str(c.value));
        // The error must name the property in double quotes, e.g. "\"Crop\"".
        EXPECT_TRUE(error.contains(str("\"%1\"").arg(str(c.property))))
            << c.value << ": " << error.toStdString();
    }
    EXPECT_EQ(get(serial, "Crop").toString(), str("{{5, 4}, {20, 10}}"));
    EXPECT_EQ(get(serial, "Offset").toString(), str("{1, 2}"));
    EXPECT_FALSE(document->undoManager()->canUndo());

    const QString folder = QDir::home().filePath(str("exports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Qualities below 0 or above 1024 are refused; the error names "Quality" in quotes, and
    // nothing is written.
    for (const int quality : {-1, 1025, 100000}) {
        const QString error =
            exportPhoto(serial, {{str("File"), folder}, {str("Quality"), quality}});
        EXPECT_TRUE(error.contains(str("\"Quality\""))) << quality << ": " << error.toStdString();
    }
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

// The desktop must lie inside the temporary home, so the export writes nothing outside it.
TEST_F(CatalogEntryBusTest, WithoutAFolderThePhotoGoesToTheDesktop) {
    const int serial = addPhoto("IMG_0001.png", 40, 30);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(desktop.startsWith(QDir::homePath())) << desktop.toStdString();
    // Both screen-resolution settings are tried; the export must leave this setting, and the
    // meta-data extraction, as they were on the catalog.
    for (const bool screen : {true, false}) {
        catalog().setDeliverScreenResolution(screen);
        // Removed before each pass so the second export does not meet a taken name, which without
        // Replacing would be an error.
        QFile::remove(QDir(desktop).filePath(str("IMG_0001.jpg")));
        // The file takes the photo's base name and the format's extension: IMG_0001.png exported
        // as JPEG becomes IMG_0001.jpg.
        EXPECT_EQ(exportPhoto(serial, {{str("Format"), str("JPEG")}}), QString());
        EXPECT_EQ(filesIn(desktop), QStringList{str("IMG_0001.jpg")});
        EXPECT_EQ(QImageReader(QDir(desktop).filePath(str("IMG_0001.jpg"))).size(), QSize(40, 30));
        EXPECT_EQ(catalog().deliverScreenResolution(), screen);
        EXPECT_TRUE(catalog().extractsMetaData());
    }
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(CatalogEntryBusTest, TheFormatNamesTheFileAndTheOptionsStayOnTheDocumentsExporter) {
    const int serial = addPhoto("photo.jpg", 40, 30);
    // The document has no exporter until an export creates one.
    ASSERT_FALSE(document->exporter());
    const QString folder = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // "~/out" is expanded to the out folder in the home folder, and the PNG format renames
    // photo.jpg to photo.png.
    EXPECT_EQ(exportPhoto(serial, {{str("File"), str("~/out")},
                                   {str("Format"), str("PNG")},
                                   {str("Quality"), 512},
                                   {str("PreserveEXIF"), false},
                                   {str("CreateThumbnail"), false},
                                   {str("EmbedColorsync"), false}}),
              QString());
    EXPECT_EQ(filesIn(folder), QStringList{str("photo.png")});
    QImageReader reader(QDir(folder).filePath(str("photo.png")));
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(40, 30));
    // The options given to the export stay on the document's exporter once it is done.
    const std::shared_ptr<Exporter> exporter = document->exporter();
    ASSERT_TRUE(exporter);
    EXPECT_EQ(exporter->activeExporterName(), str("PNG"));
    EXPECT_EQ(exporter->spatialQuality(), 512);
    EXPECT_FALSE(exporter->createsEXIF());
    EXPECT_FALSE(exporter->createsThumbnail());
    EXPECT_FALSE(exporter->usesColorSync());
}

TEST_F(CatalogEntryBusTest, ReplacingDecidesAndWithoutItATakenNameIsTheCallsErrorWithoutAsking) {
    const int serial = addPhoto("photo.png", 40, 30);
    const QString folder = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = QDir(folder).filePath(str("photo.png"));
    struct Case {
        const char* name;
        QVariant replacing; // invalid: not given
        bool refused;
        bool replaced;
    } cases[] = {
        {"Replacing no", false, false, false},
        {"Replacing yes", true, false, true},
        // A script is never asked: the answer would wait on nobody.
        {"no Replacing", QVariant(), true, false},
    };
    for (const Case& c : cases) {
        writeBytes(existing, "old");
        alerts.clear();
        // An alert that did come would get OtherReturn rather than block; the checks below require
        // that none came and no rename panel opened.
        answers = {ModalAlert::OtherReturn};
        QVariantMap arguments{{str("File"), folder}, {str("Format"), str("PNG")}};
        if (c.replacing.isValid())
            arguments.insert(str("Replacing"), c.replacing);
        // Replacing false skips the taken name silently, true writes over it, and leaving it out
        // answers an error naming Replacing; each time the old file stays unless replaced.
        const QString error = exportPhoto(serial, arguments);
        EXPECT_EQ(error.contains(str("Replacing")), c.refused) << c.name << error.toStdString();
        EXPECT_EQ(error.isEmpty(), !c.refused) << c.name;
        EXPECT_EQ(filesIn(folder), QStringList{str("photo.png")}) << c.name;
        if (c.replaced)
            EXPECT_EQ(QImageReader(existing).size(), QSize(40, 30)) << c.name;
        else
            EXPECT_EQ(readAll(existing), QByteArray("old")) << c.name;
        EXPECT_TRUE(alerts.isEmpty()) << c.name;
        EXPECT_EQ(renamePanels, 0) << c.name;
    }
}

TEST_F(CatalogEntryBusTest, AFailedReplaceKeepsTheOldFileAndAnswersTheErrorWithoutAnAlert) {
    // A photo far larger as BMP than the room left.
    const int serial = addPhoto("big.png", 400, 300);
    // The body runs in a file system with 64 KiB free; a 400 x 300 uncompressed BMP needs far more
    // than that, so writing it fails.
    EXPECT_TRUE(inEachFullFileSystem(64 * 1024, [&](FullFileSystem& full) {
        const QString old = full.filePath(str("big.bmp"));
        const QByteArray oldBytes("an older file that must survive");
        writeBytes(old, oldBytes);
        alerts.clear();
        const QString error = exportPhoto(serial, {{str("File"), QFileInfo(old).absolutePath()},
                                                   {str("Format"), str("BMP")},
                                                   {str("Replacing"), true}});
        EXPECT_TRUE(alerts.isEmpty()) << titles().join(str(", ")).toStdString();
        // The error must start with the localized export failure text up to its first '%', the
        // fixed part before its placeholder.
        EXPECT_TRUE(error.startsWith(text("EXPORT_FAIL_MSG").section(QLatin1Char('%'), 0, 0)))
            << error.toStdString();
        // The old file keeps its bytes, and no other file, hidden or not, is left beside it.
        EXPECT_EQ(readAll(old), oldBytes);
        EXPECT_EQ(filesIn(QFileInfo(old).absolutePath()), QStringList{str("big.bmp")});
    }));
}

TEST_F(CatalogEntryBusTest, ArgumentsThatCannotWorkAreRefusedBeforeAnyWork) {
    const int serial = addPhoto("photo.png", 40, 30);
    const QString folder = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString notAFolder = QDir::home().filePath(str("photo.png"));
    ReadOnlyFolder readOnly;
    ASSERT_TRUE(readOnly.ready());
    struct Case {
        const char* name;
        QVariantMap arguments;
        const char* named;
    } cases[] = {
        {"a file for a folder", {{str("File"), notAFolder}}, "File"},
        {"no such folder", {{str("File"), QDir::home().filePath(str("nowhere"))}}, "File"},
        {"a read-only folder", {{str("File"), readOnly.path()}}, "File"},
        {"no such format", {{str("File"), folder}, {str("Format"), str("PDQ")}}, "Format"},
        {"quality far above lossless", {{str("File"), folder}, {str("Quality"), 99999}}, "Quality"},
        {"quality below the lowest", {{str("File"), folder}, {str("Quality"), -7}}, "Quality"},
    };
    for (const Case& c : cases) {
        // PreserveEXIF false and, unless the case names one, BMP are added, so an exporter that
        // afterwards has taken BMP or turned EXIF off would show that a refused export still
        // applied its options.
        QVariantMap arguments = c.arguments;
        // Set on the exporter only by an export that goes ahead.
        arguments.insert(str("PreserveEXIF"), false);
        if (!arguments.contains(str("Format")))
            arguments.insert(str("Format"), str("BMP"));
        const QString error = exportPhoto(serial, arguments);
        EXPECT_TRUE(error.contains(str(c.named))) << c.name << ": " << error.toStdString();
        // Skipped while no export has yet created an exporter.
        if (document->exporter()) {
            EXPECT_NE(document->exporter()->activeExporterName(), str("BMP")) << c.name;
            EXPECT_TRUE(document->exporter()->createsEXIF()) << c.name;
        }
    }
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_TRUE(filesIn(readOnly.path()).isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << titles().join(str(", ")).toStdString();
    // The lowest and the highest quality are taken.
    for (const int quality : {0, 1024})
        EXPECT_EQ(exportPhoto(serial, {{str("File"), folder},
                                       {str("Format"), str("PNG")},
                                       {str("Quality"), quality},
                                       {str("Replacing"), true}}),
                  QString())
            << quality;
    EXPECT_EQ(filesIn(folder), QStringList{str("photo.png")});
}

TEST_F(CatalogEntryBusTest, ScriptedTurnsBeyondTheUndoLimitKeepOnlyTheLatestUndoable) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        addPhoto(name);
    // All three photos are selected, so the catalog's RotateCW turns each of them.
    catalog().selectAll();
    drainEvents();
    // More turns than the undo stack holds, whatever kUndoLevels is.
    const int turns = 2 * CatalogDocument::kUndoLevels + 50;
    for (int turn = 0; turn < turns; ++turn)
        ASSERT_EQ(errorOf(send(catalogPath, "com.varnsoft.Lumisk.Catalog", "RotateCW",
                               {QVariant::fromValue(QVariantMap())})),
                  QString());
    // After n clockwise quarter turns the stored rotation is (n mod 4) * 90, e.g. 6 turns give
    // 180.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(),
              float((turns % 4) * 90));
    // The latest turns undo one by one; older ones are no longer kept.
    UndoManager* undo = document->undoManager();
    int undone = 0;
    // The bound on undone stops the loop should canUndo never become false.
    while (undo->canUndo() && undone <= turns) {
        ASSERT_TRUE(undo->undo());
        ++undone;
    }
    // Exactly kUndoLevels turns undo, leaving (turns - kUndoLevels) turns applied.
    EXPECT_EQ(undone, CatalogDocument::kUndoLevels);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(),
              float(((turns - undone) % 4) * 90));
}

// A photo added by its address, as the user adds one: until its picture has
// arrived the bus answers no size and the information palette says it is not
// loaded; once it has, both give the picture's own size, as for the same
// picture added from its file. Having no file of its own, it shows the warning
// sign and "NA" for the file's facts throughout, as an address that gives no
// picture does.
TEST_F(CatalogEntryBusTest, APhotoFromTheWebAnswersItsPicturesSizeOnceItHasArrived) {
    // Held at first, so the photo is in the catalog before its picture arrives; a 404 address
    // stands for one that gives no picture.
    LocalHttpServer web;
    ASSERT_TRUE(web.isListening());
    web.setReply("/wide.png", heldReply());
    LocalHttpServer::Reply missing;
    missing.status = 404;
    web.setReply("/gone.png", missing);
    const QByteArray png = widePicture().body;

    PhotoInfoWindowController* palette = PhotoInfoWindowController::sharedPhotoInfoController();
    // Closed again however the test ends: the palette outlives it.
    const std::unique_ptr<PhotoInfoWindowController, void (*)(PhotoInfoWindowController*)> closing(
        palette, [](PhotoInfoWindowController* shown) { shown->close(); });
    controllerOf(document)->showPhotoInfo();
    drainEvents();
    const auto label = [palette](const char* name) {
        return palette->control<QLabel>(name)->text();
    };
    const QImage alert = Resources::applicationImageNamed(str("Alert32"));
    ASSERT_FALSE(alert.isNull());
    // True when every file fact reads the localized "NA" and the icon equals the Alert32 image
    // scaled to the icon's size; both are converted to one pixel format so the comparison is of
    // pixels.
    const auto showsNoFileOfItsOwn = [&] {
        const QImage icon = palette->control<QLabel>("_basicFileIcon")->pixmap().toImage();
        for (const char* field : {"_basicCreationDateField", "_basicModifiedDateField",
                                  "_basicFileKindField", "_basicFileSizeField"})
            if (label(field) != text("NA"))
                return false;
        return !icon.isNull() &&
               icon.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                   alert.scaled(icon.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };

    const int serial = addByAddress(web.url("/wide.png"));
    // Selected so the palette shows this photo.
    ASSERT_EQ(set(serial, "Selected", true), QString());
    ASSERT_EQ(catalog().getSelectedIndices(), QList<int>{0});
    EXPECT_EQ(get(serial, "Dimensions").toString(), str("{0, 0}"));
    EXPECT_EQ(label("_basicImageDimensionsField"), text("NOT_LOADED"));
    EXPECT_TRUE(showsNoFileOfItsOwn());

    // Replacing the held reply lets the picture arrive; the bus and the palette then give its 300
    // x 100 size, though the file facts stay "NA".
    web.setReply("/wide.png", widePicture());
    ASSERT_EQ_EVENTUALLY(get(serial, "Dimensions").toString(), str("{300, 100}"));
    ASSERT_EQ_EVENTUALLY(label("_basicImageDimensionsField"), str("300 x 100"));
    EXPECT_TRUE(showsNoFileOfItsOwn());

    // The same picture from its file.
    const QString path = QDir::home().filePath(str("wide.png"));
    writeBytes(path, png);
    // The same bytes added from a file give the same size at once, at index 1.
    ASSERT_TRUE(catalog().addFileEntry(path));
    drainEvents();
    EXPECT_EQ(get(catalog().getSerialNumberAtIndex(1).toInt(), "Dimensions").toString(),
              str("{300, 100}"));

    // Nothing at the address.
    const int gone = addByAddress(web.url("/gone.png"));
    // The selection is cleared first, so the palette shows only the photo from the address that
    // fails.
    catalog().clearSelection();
    ASSERT_EQ(set(gone, "Selected", true), QString());
    EXPECT_TRUE(showsNoFileOfItsOwn());
    // After the 404 the third entry, index 2, becomes disabled, and its size stays {0, 0}.
    EXPECT_EVENTUALLY(!catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 2).toBool());
    EXPECT_EQ(get(gone, "Dimensions").toString(), str("{0, 0}"));
}

// A script asks for the size of a web photo nobody shows (the drawer closed,
// the photo not selected): the question starts its fetch, and the size comes.
TEST_F(CatalogEntryBusTest, AWebPhotoNobodyShowsIsFetchedWhenAScriptAsksItsSize) {
    LocalHttpServer web;
    ASSERT_TRUE(web.isListening());
    web.setReply("/far.png", heldReply());
    CatalogWindowController* controller = controllerOf(document);
    // The drawer is closed and the photograph panel shown, so neither shows the new photo once its
    // open timer has run.
    ASSERT_EVENTUALLY(!controller->openTimerPending());
    if (!controller->getCatalogDrawer()->isHidden()) {
        ASSERT_TRUE(choose(*delegate->mainMenu(), "toggleCatalogDrawer:"));
    }
    ASSERT_EVENTUALLY(controller->getCatalogDrawer()->isHidden());
    ASSERT_EQ(controller->currentViewTag(), CatalogWindowController::PhotographPanel);
    // Added straight to the catalog, not through the sheet, so the photo is not selected and no
    // request has been made.
    catalog().addURLEntry(QUrl(QString::fromLatin1(web.url("/far.png"))));
    drainEvents();
    ASSERT_TRUE(catalog().getSelectedIndices().isEmpty());
    const int serial = catalog().getSerialNumberAtIndex(0).toInt();
    EXPECT_EQ(web.requestCount("/far.png"), 0);

    // Asking the size answers {0, 0} at once but starts the fetch, as the request count becomes 1.
    EXPECT_EQ(get(serial, "Dimensions").toString(), str("{0, 0}"));
    ASSERT_EVENTUALLY(web.requestCount("/far.png") == 1);
    web.setReply("/far.png", widePicture());
    ASSERT_EQ_EVENTUALLY(get(serial, "Dimensions").toString(), str("{300, 100}"));
    // The count staying at 1 shows that the size came from that one request.
    EXPECT_EQ(web.requestCount("/far.png"), 1);
}

// A web photo added by its address shows in the grid and the photograph
// panel, a script asks its size and exports it, all while its server holds the
// answer: one request serves them all.
TEST_F(CatalogEntryBusTest, AWebPhotoIsRequestedOnceWhoeverAsks) {
    LocalHttpServer web;
    ASSERT_TRUE(web.isListening());
    web.setReply("/near.png", heldReply());
    const int serial = addByAddress(web.url("/near.png"));
    ASSERT_EQ(set(serial, "Selected", true), QString());
    EXPECT_EQ(get(serial, "Dimensions").toString(), str("{0, 0}"));
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // The export starts while the picture is held, as the grid, the photograph panel and the size
    // question wait on it too.
    QDBusPendingCall pending = startExport(serial, out);
    ASSERT_EVENTUALLY(document->runningJob());
    ASSERT_EVENTUALLY(web.requestCount("/near.png") > 0);

    web.setReply("/near.png", widePicture());
    // The export's reply comes only when the job ends, and the written file has the picture's
    // size.
    EXPECT_EQ(errorOf(awaitReply(pending)), QString());
    const QStringList written = filesIn(out);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(QImageReader(QDir(out).filePath(written.first())).size(), QSize(300, 100));
    ASSERT_EQ_EVENTUALLY(get(serial, "Dimensions").toString(), str("{300, 100}"));
    // Once nothing is pending and events are drained, a second request would have been counted.
    ASSERT_EVENTUALLY(!catalog().webPhotosPending());
    drainEvents();
    EXPECT_EQ(web.requestCount("/near.png"), 1);
}

// An export a script asked for answers an error when it stops before its
// photo is written, whichever way it stops: Stop, as the progress sheet's
// button gives it, or the catalog's window closed without saving. Here the
// photo waits for its server meanwhile, and nothing is written.
TEST_F(CatalogEntryBusTest, AnExportStoppedBeforeItsPhotoIsWrittenAnswersAnError) {
    LocalHttpServer web;
    ASSERT_TRUE(web.isListening());
    web.setReply("/held.png", heldReply());
    const QString out = QDir::home().filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const struct {
        const char* way;
        std::function<void()> stop;
    } ways[] = {
        {"Stop", [this] { controllerOf(document)->doProgressCancel(); }},
        {"the window closed", [this] { controllerOf(document)->window()->close(); }},
    };
    // The question about the photo added since the catalog was made.
    ModalAlert::ScopedResponder dontSave(
        [](const ModalAlert::Request&) { return int(ModalAlert::AlternateReturn); });
    // Each way adds a fresh held web photo and starts its export, then stops it once the job runs
    // and the request has reached the server.
    for (const auto& [way, stop] : ways) {
        SCOPED_TRACE(way);
        const int serial = addByAddress(web.url("/held.png"));
        QDBusPendingCall pending = startExport(serial, out);
        ASSERT_EVENTUALLY(document->runningJob());
        ASSERT_EVENTUALLY(web.requestCount("/held.png") > 0);
        stop();
        // The stopped export answers an error, and nothing has been written into out.
        EXPECT_NE(errorOf(awaitReply(pending)), QString());
        EXPECT_EQ(filesIn(out), QStringList());
    }
}
