/*
 * Copies pictures made at build time, from the folder named by LUMISK_TEST_PICTURES_DIR, into a
 * test's folder; writeRefusedPictures feeds it the names in kRefusedPictures.
 */
#include "support/PictureFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

bool writePictureFiles(const QString& folder, const QStringList& names) {
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot make " << folder.toStdString();
        return false;
    }
    const QDir made(QStringLiteral(LUMISK_TEST_PICTURES_DIR));
    bool written = true;
    for (const QString& name : names) {
        const QString from = made.filePath(name);
        const QString to = QDir(folder).filePath(name);
        if (!QFile::exists(from)) {
            ADD_FAILURE() << "the build made no picture " << name.toStdString()
                          << " (support/picture_files.py makes those the tests use)";
            written = false;
            // A missing picture fails the test, but the loop goes on so that one run names every
            // missing file.
            continue;
        }
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            ADD_FAILURE() << "cannot copy " << from.toStdString() << " to " << to.toStdString();
            written = false;
        }
    }
    return written;
}

bool writeRefusedPictures(const QString& folder) {
    QStringList names;
    for (const RefusedPicture& picture : kRefusedPictures)
        names.append(QString::fromUtf8(picture.name));
    return writePictureFiles(folder, names);
}
