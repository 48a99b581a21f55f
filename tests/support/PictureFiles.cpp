#include "support/PictureFiles.h"
#include "support/ImageReadBack.h"

#include <gtest/gtest.h>

bool writePictureFiles(const QString& folder, const QStringList& names) {
    const QStringList arguments =
        QStringList{QStringLiteral(LUMISK_TEST_SUPPORT_DIR "/picture_files.py"), folder} + names;
    const ToolRun run = runTool(QStringLiteral("python3"), arguments);
    EXPECT_EQ(run.exitCode, 0) << "python3 " << arguments.join(QLatin1Char(' ')).toStdString()
                               << ":\n"
                               << run.errors.toStdString();
    return run.exitCode == 0;
}

bool writeRefusedPictures(const QString& folder) {
    QStringList names;
    for (const RefusedPicture& picture : kRefusedPictures)
        names.append(QString::fromUtf8(picture.name));
    return writePictureFiles(folder, names);
}
