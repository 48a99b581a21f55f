/*
 * Tests how a template document is saved through the document controller. Each test gets an empty
 * temporary folder and a controller with the template type registered, and any documents still
 * open are closed in TearDown. ModalAlert responders take the place of the user at alerts and save
 * panels. The tests cover three cases: closing an edited window and choosing Save, saving an
 * untitled document under a path with no extension, and a save that fails on a size-limited file
 * system and must leave the old file and the edits untouched.
 */
#include "framework/editor/TemplateEditorController.h"
#include "framework/model/TemplateDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/ui/ModalAlert.h"
#include "support/FullFileSystem.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString kType = QString::fromLatin1(kTemplateDocumentType);

// An unreadable or missing file gives an empty array, so a file that vanished compares equal to an
// empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the file back into a fresh document, so the name comes from disk and not from the open
// document. A failed read is reported but still returns that fresh document's name.
QString nameInFile(const QString& path) {
    TemplateDocument reread;
    QString error;
    EXPECT_TRUE(reread.readFromFileOfType(path, kType, &error)) << error.toStdString();
    return reread.docName();
}

// Large enough that no small file system holds it.
Image noisePicture(int side) {
    // Fills the square with pseudo-random opaque pixels from a fixed seed, so the picture is the
    // same on every run.
    QImage picture(side, side, QImage::Format_ARGB32);
    uint32_t state = 7;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            // OR-ing in the top byte sets alpha in ARGB32, so every pixel is fully opaque.
            picture.setPixel(x, y, state | 0xFF000000u);
        }
    return Image(picture);
}

class TemplateDocumentSavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The factory makes a new TemplateDocument for each open or untitled request of this type.
        controller.registerDocumentType({kType,
                                         {QString::fromLatin1(kTemplateDocumentExtension)},
                                         [] { return std::make_shared<TemplateDocument>(); }});
    }

    void TearDown() override {
        // Closes whatever a failed test left open, then processes events so deferred work ends
        // before the folder is removed.
        for (Document* document : controller.documents())
            document->close();
        QCoreApplication::processEvents();
    }

    TemplateDocument* open(const QString& path) {
        QString error;
        auto document = controller.openDocumentWithContentsOfFile(path, true, &error);
        EXPECT_TRUE(document) << error.toStdString();
        // A failed open yields a null pointer, which callers check with ASSERT_NE.
        return static_cast<TemplateDocument*>(document.get());
    }

    static void writeTemplate(const QString& path, const QString& name) {
        TemplateDocument document;
        document.setDocName(name);
        ASSERT_TRUE(document.writeToFileOfType(path, kType));
    }

    static void rename(TemplateDocument* document, const QString& name) {
        // The editor registers the first step of a property change itself.
        document->setDocName(name);
        // Marking a change done is what makes the document count as edited, which triggers the
        // save prompt on close.
        document->updateChangeCount(Document::ChangeDone);
    }

    QTemporaryDir folder;
    DocumentController controller;
};

TEST_F(TemplateDocumentSavingTest, ATemplateOpensInItsEditorAndClosingItSavesWhenAsked) {
    const QString path = folder.filePath(QStringLiteral("card.vyxTemplate"));
    writeTemplate(path, QStringLiteral("Before"));
    TemplateDocument* document = open(path);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->windowControllers().size(), 1);
    auto* editor = qobject_cast<TemplateEditorController*>(document->windowControllers().first());
    ASSERT_NE(editor, nullptr);
    QPointer<QWidget> window = editor->window();
    ASSERT_TRUE(window && window->isVisible());
    // The name without its extension, then what the window is.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("card – Template[*]"));
    EXPECT_EQ(document->docName(), QStringLiteral("Before"));

    rename(document, QStringLiteral("After"));
    // The change count set in rename reaches the window as its modified flag.
    EXPECT_TRUE(window->isWindowModified());
    // Saves are counted relative to this snapshot, so saves made by earlier tests do not matter.
    const int saves = gSaveCount;
    std::vector<ModalAlert::Request> asked;
    ModalAlert::ScopedResponder user([&](const ModalAlert::Request& r) {
        asked.push_back(r);
        return int(ModalAlert::DefaultReturn); // Save
    });
    window->close();
    // Closing goes through the alert and the save before the window is deleted, so the QPointer
    // only becomes null after those steps finish.
    ASSERT_EVENTUALLY(window.isNull());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Do you want to save the changes you made in the "
                                             "document \"card.vyxTemplate\"?"));
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_EQ(gSaveCount, saves + 1);
    // The name is re-read from disk to prove that the save actually wrote "After".
    EXPECT_EQ(nameInFile(path), QStringLiteral("After"));
}

TEST_F(TemplateDocumentSavingTest, AnUntitledTemplateIsSavedUnderTheNameChosenWithItsExtension) {
    auto made = controller.openUntitledDocumentOfType(kType, true);
    auto* document = static_cast<TemplateDocument*>(made.get());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->displayName(), QStringLiteral("Untitled"));
    rename(document, QStringLiteral("Fresh"));

    ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& r) {
        EXPECT_EQ(r.extensions, QStringList{QString::fromLatin1(kTemplateDocumentExtension)});
        return QStringList{folder.filePath(QStringLiteral("fresh"))};
    });
    std::optional<bool> saved;
    document->saveDocument([&](bool ok, const QString&) { saved = ok; });
    ASSERT_EVENTUALLY(saved.has_value());
    EXPECT_TRUE(*saved);
    const QString path = folder.filePath(QStringLiteral("fresh.vyxTemplate"));
    EXPECT_EQ(document->fileName(), path);
    // A successful save clears the edited state.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(nameInFile(path), QStringLiteral("Fresh"));
}

TEST_F(TemplateDocumentSavingTest, AFailedTemplateSaveKeepsTheOldFileAndTheEdits) {
    // The limit is 64 × 1024 = 65536 bytes. A 256 × 256 ARGB32 picture is 256 × 256 × 4 = 262144
    // bytes raw, four times that.
    FullFileSystem full(FullFileSystem::Kind::SizeLimit, 64 * 1024);
    ASSERT_TRUE(full.ready());
    const QString path = full.filePath(QStringLiteral("big.vyxTemplate"));
    writeTemplate(path, QStringLiteral("Small"));
    // The bytes written before the edit are the baseline that the failed save must leave in place.
    const QByteArray before = contents(path);
    TemplateDocument* document = open(path);
    ASSERT_NE(document, nullptr);
    document->setThumbnailGenMode(1);
    document->setThumbnailProxy(noisePicture(256));
    rename(document, QStringLiteral("Big"));

    std::vector<ModalAlert::Request> alerts;
    ModalAlert::ScopedResponder user([&](const ModalAlert::Request& r) {
        alerts.push_back(r);
        return int(ModalAlert::DefaultReturn);
    });
    std::optional<std::pair<bool, QString>> result;
    document->saveDocument([&](bool ok, const QString& reason) { result = {ok, reason}; });
    ASSERT_EVENTUALLY(result.has_value());
    // The file and the folder listing are read before release(), while the path still lies inside
    // the limited file system.
    const QByteArray after = contents(path);
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    full.release();

    EXPECT_FALSE(result->first);
    // The reason passed to the callback has to include the operating system's own out-of-space
    // text.
    EXPECT_TRUE(result->second.contains(full.systemReason())) << result->second.toStdString();
    ASSERT_EQ(alerts.size(), 1u);
    // Exactly one alert appeared, and it showed the same reason the callback received.
    EXPECT_EQ(alerts[0].message, result->second);
    EXPECT_EQ(after, before);
    // Only the original file remains, so the failed save left no partial or temporary file beside
    // it.
    EXPECT_EQ(left, QStringList{QStringLiteral("big.vyxTemplate")});
    EXPECT_TRUE(document->isDocumentEdited());
    // The edit stays in memory and the document is still marked edited, so nothing is lost when
    // the write fails.
    EXPECT_EQ(document->docName(), QStringLiteral("Big"));
}

} // namespace
