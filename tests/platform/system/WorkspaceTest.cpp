/*
 * Checks the shared workspace's package test against folders and files made in a temporary
 * directory. It then checks that opening and selecting files through a RecordingWorkspace leave
 * the expected URLs, in call order, in its opened list. The session bus address is removed first,
 * so selecting a file falls back to opening a folder.
 */
#include "platform/system/Workspace.h"
#include "support/RecordingWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// Each case is made on disk before it is asked about. "Program.App" is no package, so the
// extension must match exactly. "lone.app" is a plain file, so a bundle extension alone is not
// enough.
TEST(WorkspaceTest, PackagesAreFoldersWithABundleExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        bool folder;
        bool package;
    } cases[] = {{"Template.preferencePane", true, true},
                 {"Program.app", true, true},
                 {"Plug.bundle", true, true},
                 {"Photos", true, false},
                 {"Photos.jpg", true, false},
                 {"Program.App", true, false},
                 {"lone.app", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(Workspace::sharedWorkspace().isFilePackageAtPath(path), c.package);
    }
    EXPECT_FALSE(Workspace::sharedWorkspace().isFilePackageAtPath(dir.filePath("missing.app")));
}

TEST(WorkspaceTest, FilesOpenByTheirAddressAndShowInTheirFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a photo.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Without a session bus no file manager can be asked to select: the folder opens.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    RecordingWorkspace workspace;
    EXPECT_TRUE(workspace.openFile(path));
    // With an empty root the file's own folder is opened; with a root given, that root is opened
    // instead, as the second and third expected URLs show.
    EXPECT_TRUE(workspace.selectFile(path, QString()));
    EXPECT_TRUE(workspace.selectFile(path, QDir::tempPath()));
    EXPECT_EQ(workspace.opened,
              (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(dir.path()),
                           QUrl::fromLocalFile(QDir::tempPath())}));
    // Nothing is asked for a file that is not there.
    EXPECT_FALSE(workspace.openFile(dir.filePath(QStringLiteral("gone.jpg"))));
    EXPECT_FALSE(workspace.selectFile(dir.filePath(QStringLiteral("gone.jpg")), QString()));
    // Still three: neither call on the missing file added a URL to the list.
    EXPECT_EQ(workspace.opened.size(), 3);
}
