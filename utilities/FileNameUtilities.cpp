/*
 * Builds and checks file names within a folder. An extension is found from the last dot of the
 * last path component. Copy naming puts the suffix, and later a number, between base and extension
 * until lstat finds nothing at the path. Template naming adds the extension, replaces blanks,
 * colons and slashes, and then makes the name free. The last two functions check a single name, or
 * a path, against a folder.
 */
#include "utilities/FileNameUtilities.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

bool somethingAt(const QString& path) {
    // lstat rather than stat: a symbolic link counts as present even when its target does not
    // exist.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The extension of a name's last path component: what follows its last dot, when
// that dot is not the component's first character.
qsizetype extensionDot(const QString& name) {
    const qsizetype componentStart = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For ".hidden" the dot is at 0, the component start, so there is no extension. For
    // "v1.5/Kids" the dot at 2 lies before the start at 5.
    return dot > componentStart ? dot : -1;
}

QString join(const QString& folder, const QString& name) {
    // An empty folder leaves the name as it is, relative.
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString FileNameExtension(const QString& name) {
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString FileNameWithoutExtension(const QString& name) {
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString UniqueFileNameInFolder(const QString& fileName, const QString& folder) {
    if (!somethingAt(join(folder, fileName)))
        return fileName;
    const QString base = FileNameWithoutExtension(fileName);
    const QString extension = FileNameExtension(fileName);
    const QString copySuffix = localizedString(QString::fromLatin1(kCopySuffixKey));
    // There is no upper bound; the loop ends at the first free candidate.
    for (uint32_t n = 1;; ++n) {
        const QString suffix =
            n == 1 ? copySuffix : stringWithFormat(QStringLiteral("%@ %u"), copySuffix, n);
        QString candidate = base + suffix;
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        if (!somethingAt(join(folder, candidate)))
            return candidate;
    }
}

QString NewTemplateFileName(const QString& templateName, const QString& folder) {
    QString name = templateName;
    // Checked before the replacements, so "Holiday 2.1" gets the extension added while
    // "Kids.vyxTemplate" keeps its own.
    if (FileNameExtension(name) != QLatin1String(kTemplateFileExtension))
        name += QLatin1Char('.') + QLatin1String(kTemplateFileExtension);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Uniqueness is tested on the replaced name, which is the one returned.
    return join(folder, UniqueFileNameInFolder(name, folder));
}

QString SafeFileName(const QString& name, const QString& fallback) {
    QString safe = name;
    safe.replace(u'/', u'_');
    safe.replace(QChar(u'\0'), u'_');
    // None of these three would name an entry of its own inside the folder.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return fallback;
    return safe;
}

bool PathIsDirectlyInFolder(const QString& path, const QString& folder) {
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    // A relative path is taken from the folder and an absolute one as it stands. cleanPath
    // resolves "." and ".." by text alone, without following links.
    const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    // The entry's parent must be the folder itself: "a/../b" passes, while "." (the folder) and
    // ".." do not.
    return QFileInfo(cleanPath).absolutePath() == cleanFolder && cleanPath != cleanFolder;
}
