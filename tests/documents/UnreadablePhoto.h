#pragma once
// Photos that outputs leave out, for the tests of what prints and exports say
// of them: one whose picture cannot be read at full size (its header is sound
// and its thumbnail is embedded, so it joins the catalog and stays, but its
// frame takes a quantization table it never defines; support/picture_files.py),
// and one whose file went away after it joined.

#include "catalog/VQFileCatalog.h"
#include "platform/ui/ModalAlert.h"
#include "support/PictureFiles.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

// Writes the photo into the folder and appends it, marked; its path.
inline QString addUnreadablePhoto(VQFileCatalog& catalog, const QString& folder) {
    const QString name = QStringLiteral("unread-frame-with-thumbnail.jpg");
    EXPECT_TRUE(writePictureFiles(folder, {name}));
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(catalog.addFileEntry(path));
    catalog.setMarkerAtIndexTo(catalog.fileCount() - 1, true);
    drainEvents();
    return path;
}

// Appends a sound photo, marked, whose file is then deleted and found missing
// by the change test, as a window's activation runs it; the alert that says so
// is answered. Its path.
inline QString addMissingPhoto(VQFileCatalog& catalog, const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("gone.png"));
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    EXPECT_TRUE(picture.save(path, "PNG"));
    EXPECT_TRUE(catalog.addFileEntry(path));
    const int index = catalog.fileCount() - 1;
    catalog.setMarkerAtIndexTo(index, true);
    drainEvents();
    EXPECT_TRUE(QFile::remove(path));
    ModalAlert::ScopedResponder answered(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    catalog.testAllEntriesForChanges();
    drainEvents();
    EXPECT_FALSE(catalog.getFileAttributeAtIndex(kCatalogAttrEnabled, index).toBool());
    return path;
}

// The photos outputs leave out, by how; each appended by addLeftOutPhoto.
enum class LeftOut { Unreadable, Missing };

inline const char* nameOf(LeftOut how) {
    return how == LeftOut::Unreadable ? "a photo that cannot be read" : "a missing photo";
}

inline QString addLeftOutPhoto(VQFileCatalog& catalog, const QString& folder, LeftOut how) {
    return how == LeftOut::Unreadable ? addUnreadablePhoto(catalog, folder)
                                      : addMissingPhoto(catalog, folder);
}
