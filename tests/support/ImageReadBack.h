#pragma once

// Written image files read back by the image libraries' own tools, never by the
// code that wrote them: libtiff (tiffinfo, tiffdump), libpng (pngfix), libjpeg
// (djpeg), exiv2 and ImageMagick (identify).

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a program to its end, however long it takes (as long as waits last,
// support/WaitFor.h).
ToolRun runTool(const QString& program, const QStringList& arguments);

// What the tools of the file's format, exiv2 and identify say when each reads the
// whole file; empty when every one of them reads it without a complaint.
QStringList readBackProblems(const QString& path);

// identify's -format text of the file (of every image in it, one after another);
// empty when identify cannot read the file.
QString identify(const QString& path, const QString& format);

// The picture as ImageMagick shows the file: turned and mirrored as its EXIF
// orientation says; null when it cannot read the file.
QImage autoOrientedPicture(const QString& path);
