#pragma once
// A photo whose picture cannot be read at full size, for the tests of what
// prints and exports say of it: its header is sound and its thumbnail is
// embedded, so it joins the catalog and stays, but its frame takes a
// quantization table it never defines (support/picture_files.py).

#include "catalog/VQFileCatalog.h"
#include "support/PictureFiles.h"
#include "support/WaitFor.h"

#include <QDir>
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
