/*
 * Exercises ResourceInstaller against a test home of its own and a temporary share folder that
 * Resources is pointed at. It checks how the installer creates the user's folders, moves an old
 * user folder, copies shipped templates, masks, scripts and the image capture script only over
 * older copies, merges script folders with skip and delete rules, and moves a stored template
 * cache out of the defaults into a file. Each test seeds files with chosen contents and
 * modification times through writeFile and setModified, runs one installer step, and then compares
 * contents, dates and folder listings.
 */
#include "shell/ResourceInstaller.h"

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kSystemVersion = 0x1046;

// Two fixed UTC instants on whole seconds, kOld before kNew, so the date comparisons the installer
// makes do not depend on the clock or the time zone.
const QDateTime kOld = QDateTime(QDate(2005, 3, 1), QTime(12, 0), Qt::UTC);
const QDateTime kNew = QDateTime(QDate(2006, 7, 1), QTime(12, 0), Qt::UTC);

// Sets only the modification time; the access time is left as it is through UTIME_OMIT.
void setModified(const QString& path, const QDateTime& modified) {
    const qint64 ms = modified.toMSecsSinceEpoch();
    // Splits milliseconds into seconds and nanoseconds, e.g. 1500 ms gives {1, 500000000}.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1000000}};
    // Flag 0 follows symbolic links, so on a link this dates what the link points to, not the link
    // itself.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << path.toStdString();
}

// Makes any missing parent folders, then truncates and writes the file; an invalid modified leaves
// the time the write produced.
void writeFile(const QString& path, const QByteArray& contents,
               const QDateTime& modified = QDateTime()) {
    QDir().mkpath(QFileInfo(path).path());
    {
        // Scoped so the file is flushed and closed before setModified runs; data written out on
        // close would otherwise replace the date just set.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(contents);
    }
    if (modified.isValid()) {
        setModified(path, modified);
    }
}

// A file that cannot be opened reads as the marker "<missing>", which matches none of the contents
// the tests expect, so absent files fail content checks.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QFileInfo::isDir follows links, so the isSymLink check keeps a link to a folder from counting as
// a real folder.
bool isFolder(const QString& path) {
    return QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
}

// Builds an absolute path under the test's home; relative is given without a leading slash.
QString home(const QString& relative) {
    return QDir::homePath() + QLatin1Char('/') + relative;
}

// A fresh account (HOME of its own) and a fixture share folder standing in for what
// the application ships.
class ResourceInstallerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so account exists before defaults reads
    // QDir::homePath() for its file and before installer is handed those defaults.
    ResourceInstallerTest()
        : defaults(QDir::homePath() + QStringLiteral("/defaults.plist")),
          installer(defaults, kSystemVersion) {
        // From here on, shipped files are looked up in the temporary share folder instead of the
        // application's own.
        Resources::setSharePathForTesting(share.path());
    }
    // The body runs before the members are destroyed, so the override is cleared while share still
    // exists.
    ~ResourceInstallerTest() override { Resources::setSharePathForTesting(QString()); }

    // Maps a path relative to the shipped folders into the temporary share folder.
    QString shipped(const QString& relative) const { return share.filePath(relative); }

    TestHome account;
    QTemporaryDir share;
    UserDefaults defaults;
    ResourceInstaller installer;
};

} // namespace

// Each key must resolve to a string other than the key itself, which shows that the key has an
// entry in the string table.
TEST_F(ResourceInstallerTest, FolderNamesComeFromTheStringTable) {
    for (const char* key :
         {FolderKeys::kAppSupportPath, FolderKeys::kUserPath, FolderKeys::kOldUserPath,
          FolderKeys::kTemplatesPath, FolderKeys::kTemplates, FolderKeys::kMasksPath,
          FolderKeys::kBridgesPath, FolderKeys::kIcsPath, FolderKeys::kIcsPantherPath,
          FolderKeys::kIcsName, FolderKeys::kOldIcsName, FolderKeys::kBundleScriptsPath,
          FolderKeys::kScriptsPath, FolderKeys::kInfoCacheName, FolderKeys::kHelperAppName})
        EXPECT_NE(ResourceInstaller::localizedPath(key), QString::fromLatin1(key)) << key;

    // Only a leading "~" that stands alone or is followed by "/" is expanded; a tilde in mid-path
    // or followed by a user name is left as written.
    EXPECT_EQ(FileAccess::expandTilde(QStringLiteral("~/a/b")), home(QStringLiteral("a/b")));
    EXPECT_EQ(FileAccess::expandTilde(QStringLiteral("~")), QDir::homePath());
    EXPECT_EQ(FileAccess::expandTilde(QStringLiteral("/x/~/y")), QStringLiteral("/x/~/y"));
    EXPECT_EQ(FileAccess::expandTilde(QStringLiteral("~other/y")), QStringLiteral("~other/y"));
}

// Mixes files that match the kind with ones that do not, so the copied listings show the extension
// filter.
TEST_F(ResourceInstallerTest, FreshAccount) {
    writeFile(shipped(QStringLiteral("Templates/Wedding.vyxTemplate")), "wedding");
    writeFile(shipped(QStringLiteral("Templates/Proof Sheet.vyxTemplate")), "proof");
    writeFile(shipped(QStringLiteral("Templates/README.txt")), "not a template");
    writeFile(shipped(QStringLiteral("Templates/.keep")), "");
    writeFile(shipped(QStringLiteral("Masks/Heart.jpg")), "heart");
    // The last extension is png, so this does not count as a jpg mask even though ".JPG" appears
    // in the name.
    writeFile(shipped(QStringLiteral("Masks/Heart.JPG.png")), "not a mask");
    writeFile(shipped(QStringLiteral("Mail Bridges/Mail.txt")), "bridge");
    // With .local gone, createLocalPaths has to build the whole chain of parent folders itself.
    QDir(home(QStringLiteral(".local"))).removeRecursively();

    installer.createLocalPaths();
    installer.installSharedResources();

    const QString user = home(QStringLiteral(".local/share/Lumisk"));
    EXPECT_TRUE(isFolder(home(QStringLiteral(".local/share"))));
    EXPECT_TRUE(isFolder(user));
    EXPECT_TRUE(isFolder(user + QStringLiteral("/Templates")));
    EXPECT_TRUE(isFolder(user + QStringLiteral("/Image Capture Scripts")));

    // QDir::Hidden is included so that a copied .keep would show up; the list is sorted by name,
    // which puts "Proof Sheet" before "Wedding".
    EXPECT_EQ(QDir(user + QStringLiteral("/Templates")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("Proof Sheet.vyxTemplate"),
                           QStringLiteral("Wedding.vyxTemplate")}));
    EXPECT_EQ(contentsOf(user + QStringLiteral("/Templates/Wedding.vyxTemplate")), "wedding");
    EXPECT_EQ(QDir(user + QStringLiteral("/Masks")).entryList(QDir::Files | QDir::Hidden),
              QStringList(QStringLiteral("Heart.jpg")));
    EXPECT_EQ(contentsOf(user + QStringLiteral("/Mail Bridges/Mail.txt")), "bridge");
}

// A plain file sitting at the user folder's path must give way to a real folder with its
// subfolders.
TEST_F(ResourceInstallerTest, AFileWhereTheUserFolderBelongsIsReplaced) {
    const QString user = home(QStringLiteral(".local/share/Lumisk"));
    writeFile(user, "in the way");

    installer.createLocalPaths();

    EXPECT_TRUE(isFolder(user));
    EXPECT_TRUE(isFolder(user + QStringLiteral("/Templates")));
}

TEST_F(ResourceInstallerTest, TheOldUserFolderIsMoved) {
    const QString old = home(QStringLiteral(".lumisk"));
    // The kOld date lets the check below show that moving keeps modification times.
    writeFile(old + QStringLiteral("/Templates/Mine.vyxTemplate"), "mine", kOld);
    writeFile(old + QStringLiteral("/Masks/Star.jpg"), "star");
    writeFile(old + QStringLiteral("/.hidden"), "kept too");

    installer.createLocalPaths();

    const QString user = home(QStringLiteral(".local/share/Lumisk"));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(contentsOf(user + QStringLiteral("/Templates/Mine.vyxTemplate")), "mine");
    EXPECT_EQ(QFileInfo(user + QStringLiteral("/Templates/Mine.vyxTemplate")).lastModified(), kOld);
    EXPECT_EQ(contentsOf(user + QStringLiteral("/Masks/Star.jpg")), "star");
    EXPECT_EQ(contentsOf(user + QStringLiteral("/.hidden")), "kept too");
    EXPECT_EQ(QDir(user + QStringLiteral("/Templates")).entryList(QDir::Files),
              QStringList(QStringLiteral("Mine.vyxTemplate")));

    // A user folder that is already there is left alone, old folder or not.
    writeFile(old + QStringLiteral("/Templates/Other.vyxTemplate"), "other");
    // The user folder now exists, so this call must leave the old folder, and the file just added
    // to it, where they are.
    installer.createLocalPaths();
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/Templates/Other.vyxTemplate")));
}

// Only files, folders and links are copied: opening a pipe for reading waits
// for a writer that never comes. The old folder stays, as its copy is not whole.
TEST_F(ResourceInstallerTest, APipeInTheOldUserFolderDoesNotHoldUpLaunch) {
    const QString old = home(QStringLiteral(".lumisk"));
    writeFile(old + QStringLiteral("/Templates/Mine.vyxTemplate"), "mine");
    // Mode 0600 makes a pipe the owner can open; reading it would block, which is the case the
    // installer has to skip.
    ASSERT_EQ(::mkfifo(QFile::encodeName(old + QStringLiteral("/pipe")).constData(), 0600), 0);

    installer.createLocalPaths();

    const QString user = home(QStringLiteral(".local/share/Lumisk"));
    EXPECT_EQ(contentsOf(user + QStringLiteral("/Templates/Mine.vyxTemplate")), "mine");
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/pipe")));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("/pipe")));
}

// Every shipped file is dated kNew; the user's copies are the same age, older, newer, absent,
// unrelated or a link, and only the older copy, the absent file and the link are replaced.
TEST_F(ResourceInstallerTest, ShippedFilesReplaceOnlyOlderCopies) {
    const QString templates = home(QStringLiteral(".local/share/Lumisk/Templates"));
    // Shipped: one file per case, all dated kNew.
    for (const char* name : {"Same", "Older", "Edited", "Missing", "Linked"})
        writeFile(shipped(QStringLiteral("Templates/%1.vyxTemplate").arg(QLatin1String(name))),
                  "shipped", kNew);
    writeFile(templates + QStringLiteral("/Same.vyxTemplate"), "user's, same date", kNew);
    writeFile(templates + QStringLiteral("/Older.vyxTemplate"), "user's, older", kOld);
    writeFile(templates + QStringLiteral("/Edited.vyxTemplate"), "user's, edited later",
              kNew.addDays(1));
    writeFile(templates + QStringLiteral("/Own.vyxTemplate"), "user's own", kOld);
    // A link in the user's folder is replaced; what it points to is not touched.
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath(QStringLiteral("precious")), "precious");
    // Linked is a link to a folder outside the user's folder; the install must replace the link
    // rather than write into the folder behind it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), templates + QStringLiteral("/Linked.vyxTemplate")));
    // setModified follows the link, so the folder behind it is dated kOld.
    setModified(elsewhere.path(), kOld);

    // The destination is passed with a tilde, so the installer has to expand it against the test
    // home.
    installer.installResourcesOfKindFromFolderToPath(
        QStringLiteral("vyxTemplate"), QStringLiteral("Templates"),
        QStringLiteral("~/.local/share/Lumisk/Templates"));

    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Same.vyxTemplate")), "user's, same date");
    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Older.vyxTemplate")), "shipped");
    EXPECT_EQ(QFileInfo(templates + QStringLiteral("/Older.vyxTemplate")).lastModified(), kNew);
    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Edited.vyxTemplate")),
              "user's, edited later");
    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Missing.vyxTemplate")), "shipped");
    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Own.vyxTemplate")), "user's own");
    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Linked.vyxTemplate")), "shipped");
    EXPECT_EQ(contentsOf(elsewhere.filePath(QStringLiteral("precious"))), "precious");

    // A second launch copies nothing: the copies keep the shipped dates.
    writeFile(templates + QStringLiteral("/Missing.vyxTemplate"), "changed by the user");
    // A plain write dates the file now, later than kNew; resetting it to kNew matches the date the
    // first copy left, so equal dates must keep the user's change.
    setModified(templates + QStringLiteral("/Missing.vyxTemplate"), kNew);
    installer.installResourcesOfKindFromFolderToPath(
        QStringLiteral("vyxTemplate"), QStringLiteral("Templates"),
        QStringLiteral("~/.local/share/Lumisk/Templates"));
    EXPECT_EQ(contentsOf(templates + QStringLiteral("/Missing.vyxTemplate")),
              "changed by the user");
}

// No shipped file has the jpg extension, so the install must not create the missing parent folder.
TEST_F(ResourceInstallerTest, NothingShippedMakesNoFolder) {
    writeFile(shipped(QStringLiteral("Masks/notes.txt")), "not a mask");
    installer.installResourcesOfKindFromFolderToPath(QStringLiteral("jpg"), QStringLiteral("Masks"),
                                                     QStringLiteral("~/NewParent/Masks"));
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("NewParent"))));

    // With something to install, the parent and the folder are made; a file in the
    // folder's place stops the install.
    writeFile(shipped(QStringLiteral("Masks/Oval.jpg")), "oval");
    installer.installResourcesOfKindFromFolderToPath(QStringLiteral("jpg"), QStringLiteral("Masks"),
                                                     QStringLiteral("~/NewParent/Masks"));
    EXPECT_EQ(contentsOf(home(QStringLiteral("NewParent/Masks/Oval.jpg"))), "oval");

    // A file already stands where the destination folder should go; the install must leave its
    // contents as they are.
    writeFile(home(QStringLiteral("Blocked")), "a file");
    installer.installResourcesOfKindFromFolderToPath(QStringLiteral("jpg"), QStringLiteral("Masks"),
                                                     QStringLiteral("~/Blocked"));
    EXPECT_EQ(contentsOf(home(QStringLiteral("Blocked"))), "a file");
}

// Covers the merge filters: hidden items and CVS folders at any depth are skipped, while an item
// whose extension makes it a package is copied whole.
TEST_F(ResourceInstallerTest, MergeRules) {
    const QString source = shipped(QStringLiteral("Scripts"));
    const QString target = home(QStringLiteral("Merged"));
    writeFile(source + QStringLiteral("/Plain.sh"), "plain");
    writeFile(source + QStringLiteral("/.DS_Store"), "hidden");
    writeFile(source + QStringLiteral("/.hiddenfolder/X.sh"), "hidden");
    writeFile(source + QStringLiteral("/CVS/Entries"), "cvs");
    writeFile(source + QStringLiteral("/Tools/CVS/Entries"), "cvs");
    writeFile(source + QStringLiteral("/Tools/Resize.sh"), "resize");
    writeFile(source + QStringLiteral("/Backup.scpt"), "script");
    writeFile(source + QStringLiteral("/Export.APP/Contents/run"), "package");
    // This CVS folder is inside a package, so it is copied along with it instead of being skipped.
    writeFile(source + QStringLiteral("/Export.APP/CVS/Entries"), "inside a package");
    // The user's items that the shipped ones supersede.
    writeFile(target + QStringLiteral("/Backup.app/Contents/run"), "user's old app");
    // An extensionless item with the same base name as the shipped Export.APP, which the merge
    // removes.
    writeFile(target + QStringLiteral("/Export"), "user's old extensionless tool");
    writeFile(target + QStringLiteral("/Keep.app/Contents/run"), "unrelated");

    // With the flag set, a user's .app whose base name matches a shipped item is deleted:
    // Backup.scpt removes Backup.app, while Keep.app has no shipped match and stays.
    installer.mergeContentsOfPathToPathDeleteOldApps(source, target, true);

    EXPECT_EQ(contentsOf(target + QStringLiteral("/Plain.sh")), "plain");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/.DS_Store")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/.hiddenfolder")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/CVS")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Tools/CVS")));
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Tools/Resize.sh")), "resize");
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Backup.scpt")), "script");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Backup.app")));
    // A package is copied whole, as one item.
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Export.APP/Contents/run")), "package");
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Export.APP/CVS/Entries")), "inside a package");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Export")));
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Keep.app/Contents/run")), "unrelated");
}

// Without the flag, the same-named Backup.app stays; the dates decide the rest, so the newer user
// Backup.scpt is kept and the older Sync.sh is replaced.
TEST_F(ResourceInstallerTest, MergeKeepsOldAppsWithoutTheFlagAndNewerUserCopies) {
    const QString source = shipped(QStringLiteral("Scripts"));
    const QString target = home(QStringLiteral("Merged"));
    writeFile(source + QStringLiteral("/Backup.scpt"), "shipped", kOld);
    writeFile(source + QStringLiteral("/Sync.sh"), "shipped", kNew);
    writeFile(target + QStringLiteral("/Backup.app/Contents/run"), "user's app");
    writeFile(target + QStringLiteral("/Backup.scpt"), "user's edit", kNew);
    writeFile(target + QStringLiteral("/Sync.sh"), "user's older copy", kOld);

    installer.mergeContentsOfPathToPathDeleteOldApps(source, target, false);

    EXPECT_EQ(contentsOf(target + QStringLiteral("/Backup.app/Contents/run")), "user's app");
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Backup.scpt")), "user's edit");
    EXPECT_EQ(contentsOf(target + QStringLiteral("/Sync.sh")), "shipped");
}

TEST_F(ResourceInstallerTest, InstallScriptsMakesTheScriptsFolderAndKeepsExecutables) {
    writeFile(shipped(QStringLiteral("Scripts/Run.sh")), "#!/bin/sh\n");
    // Owner read, write and execute, so the check below shows that the execute bit survives the
    // copy.
    QFile::setPermissions(shipped(QStringLiteral("Scripts/Run.sh")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Removing the user folder makes installScripts create the Scripts folder and its parent
    // itself.
    QDir(home(QStringLiteral(".local/share/Lumisk"))).removeRecursively();

    installer.installScripts();

    const QString run = home(QStringLiteral(".local/share/Lumisk/Scripts/Run.sh"));
    EXPECT_EQ(contentsOf(run), "#!/bin/sh\n");
    EXPECT_TRUE(QFileInfo(run).isExecutable());
}

TEST_F(ResourceInstallerTest, ImageCaptureScript) {
    const QString folder = home(QStringLiteral(".local/share/Lumisk/Image Capture Scripts"));
    const QString name = ResourceInstaller::localizedPath(FolderKeys::kIcsName);
    const QString oldName = ResourceInstaller::localizedPath(FolderKeys::kOldIcsName);
    installer.createLocalPaths();

    // Nothing is shipped yet, so the call reports false.
    EXPECT_FALSE(installer.installImageCaptureScript());

    writeFile(shipped(name), "v1", kOld);
    // A script under the old name, which a successful install removes.
    writeFile(folder + QLatin1Char('/') + oldName, "old script");
    EXPECT_TRUE(installer.installImageCaptureScript());
    EXPECT_EQ(contentsOf(folder + QLatin1Char('/') + name), "v1");
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + oldName));

    // A later shipped script replaces the copy; an equal date leaves it.
    writeFile(shipped(name), "v2", kOld);
    EXPECT_TRUE(installer.installImageCaptureScript());
    EXPECT_EQ(contentsOf(folder + QLatin1Char('/') + name), "v1");
    writeFile(shipped(name), "v3", kNew);
    EXPECT_TRUE(installer.installImageCaptureScript());
    EXPECT_EQ(contentsOf(folder + QLatin1Char('/') + name), "v3");
}

TEST_F(ResourceInstallerTest, TemplateInfoCacheMovesToItsFile) {
    // The defaults key under which the template info cache is stored before it moves to a file in
    // the Templates folder.
    const QString key = QStringLiteral("VyxTemplateCache");
    const QString file = home(QStringLiteral(".local/share/Lumisk/Templates/")) +
                         ResourceInstaller::localizedPath(FolderKeys::kInfoCacheName);
    const QVariantMap cache{{QStringLiteral("Wedding"), QVariantMap{{QStringLiteral("n"), 3}}}};

    // Nothing stored: nothing written.
    installer.createLocalPaths();
    // With no stored cache there is nothing to convert, so no file is written.
    installer.convertTemplateInfoCache();
    EXPECT_FALSE(QFileInfo::exists(file));

    // A write that fails keeps the stored cache.
    defaults.setObjectForKey(cache, key);
    // Removing the Templates folder makes the write fail, and the cache must then stay in the
    // defaults.
    QDir(home(QStringLiteral(".local/share/Lumisk/Templates"))).removeRecursively();
    installer.convertTemplateInfoCache();
    EXPECT_TRUE(defaults.objectForKey(key).isValid());

    installer.createLocalPaths();
    installer.convertTemplateInfoCache();
    // Once the folder is back, the cache is written to the file and the key is removed.
    EXPECT_EQ(PropertyList::readFromFile(file), QVariant(cache));
    EXPECT_FALSE(defaults.objectForKey(key).isValid());
    // A fresh UserDefaults read from the same file shows that the removal was saved to disk, not
    // just dropped in memory.
    UserDefaults reread(defaults.filePath());
    EXPECT_FALSE(reread.objectForKey(key).isValid());
}
