#include "platform/imaging/ExifOrientation.h"
#include "catalog/ExifFixtures.h"
#include "catalog/ImageFixtures.h"
#include "support/OddFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST(ExifOrientation, TheTagOfEveryFormatThatHoldsOneAndNothingForTheRest) {
    QTemporaryDir dir;
    const QImage picture = quadrantImage(40, 30);
    const struct Case {
        const char* name;
        const char* format;
        std::vector<ExifTag> tags;
        int expected;
    } cases[] = {
        {"1.jpg", "jpeg", {{"Exif.Image.Orientation", "1"}}, 1},
        {"2.jpg", "jpeg", {{"Exif.Image.Orientation", "2"}}, 2},
        {"3.jpg", "jpeg", {{"Exif.Image.Orientation", "3"}}, 3},
        {"4.jpg", "jpeg", {{"Exif.Image.Orientation", "4"}}, 4},
        {"5.jpg", "jpeg", {{"Exif.Image.Orientation", "5"}}, 5},
        {"6.jpg", "jpeg", {{"Exif.Image.Orientation", "6"}}, 6},
        {"7.jpg", "jpeg", {{"Exif.Image.Orientation", "7"}}, 7},
        {"8.jpg", "jpeg", {{"Exif.Image.Orientation", "8"}}, 8},
        {"png.png", "png", {{"Exif.Image.Orientation", "8"}}, 8},
        {"tiff.tif", "tiff", {{"Exif.Image.Orientation", "3"}}, 3},
        {"none.jpg", "jpeg", {{"Exif.Image.Make", "Maker"}}, 1},
        {"zero.jpg", "jpeg", {{"Exif.Image.Orientation", "0"}}, 1},
        {"nine.jpg", "jpeg", {{"Exif.Image.Orientation", "9"}}, 1},
        {"text.jpg", "jpeg", {{"Exif.Image.Orientation", "6", "Ascii"}}, 1},
        {"two.jpg", "jpeg", {{"Exif.Image.Orientation", "6 6"}}, 1},
    };
    for (const Case& c : cases) {
        const QString path = writeImage(dir.filePath(str(c.name)), picture, c.format);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        ASSERT_TRUE(writeExifTags(path, c.tags, false)) << c.name;
        EXPECT_EQ(ExifOrientation::ofFile(path), c.expected) << c.name;
    }
    // A big-endian block says the same.
    const QString big = writeImage(dir.filePath(str("big.jpg")), picture, "jpeg");
    ASSERT_TRUE(writeExifTags(big, {{"Exif.Image.Orientation", "6"}}, true));
    EXPECT_EQ(ExifOrientation::ofFile(big), 6);
}

TEST(ExifOrientation, WhatIsNoPhotoFileIsReadAsUprightWithoutWaitingOnIt) {
    QTemporaryDir dir;
    const QString plain = writeImage(dir.filePath(str("plain.png")), quadrantImage(4, 4), "png");
    QFile damaged(dir.filePath(str("damaged.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("\xFF\xD8\xFF\xE1\x7F\xFF"
                             "Exif\0\0MM\0*\0\0\0\x08",
                             20));
    damaged.close();
    const QString pipe = dir.filePath(str("pipe.jpg"));
    ASSERT_TRUE(OddFiles::makeFifo(pipe));
    const QString sparse = dir.filePath(str("huge.tif"));
    ASSERT_TRUE(OddFiles::makeSparseFile(sparse, qint64(1) << 36));

    OddFiles::PipeWatchdog watchdog(pipe, std::chrono::seconds(10));
    for (const QString& path : {plain, damaged.fileName(), pipe, sparse,
                                dir.filePath(str("missing.jpg")), dir.path(), QString()})
        EXPECT_EQ(ExifOrientation::ofFile(path), 1) << path.toStdString();
    EXPECT_FALSE(watchdog.release()) << "the pipe was opened and waited on";
}
