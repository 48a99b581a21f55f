/*
 * Makes and resolves byte references to files that still find the file after it is renamed or
 * moved. A reference packs the file's absolute path with its device, inode, type, size and
 * modification time into a little-endian record, and decode checks that record field by field
 * before any of it is used. To resolve a reference, the code tries in turn: the recorded path
 * still holding the same inode; another entry of the same folder with that inode; the recorded
 * path holding a file of the same type; and the path's trailing components under a relocation
 * folder. It can also hand back a fresh reference when what it found differs from the record.
 * createReferenceAtChainEnd follows links by hand, so that a caller's lstat can be reused.
 */
#include "platform/foundation/FileReference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReference {

namespace {

// "LMFR", a version word, then the fixed fields and the path in UTF-8.
constexpr char kMagic[4] = {'L', 'M', 'F', 'R'};
constexpr quint16 kVersion = 1;
// The header is 4 bytes of magic, 2 of version, 2 reserved, 4 of type, four 8-byte fields, 4 of
// nanoseconds and 4 of path length: 52 bytes before the path.
constexpr qsizetype kHeaderSize = 4 + 2 + 2 + 4 + 8 + 8 + 8 + 8 + 4 + 4;
constexpr quint32 kMaxPathBytes = PATH_MAX;

// Record plus the st_mode type bits, which the reference stores in full but Record carries only as
// regularFile.
struct Identity {
    quint32 fileType = 0;
    Record record;
};

// Writes the least significant byte first, whatever the host's byte order. Example: quint16 1
// appends the bytes 01 00.
template <class T> void append(QByteArray& bytes, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.append(char((quint64(value) >> (8 * i)) & 0xFF));
}

// Reads in the same byte order and advances the cursor; the caller must already have checked that
// sizeof(T) bytes remain.
template <class T> T take(const char*& at) {
    quint64 value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= quint64(quint8(at[i])) << (8 * i);
    at += sizeof(T);
    return T(value);
}

void setIdentity(const QString& path, const struct stat& info, Identity* identity) {
    identity->fileType = quint32(info.st_mode & S_IFMT);
    identity->record.path = path;
    identity->record.device = quint64(info.st_dev);
    identity->record.inode = quint64(info.st_ino);
    identity->record.size = qint64(info.st_size);
    identity->record.modifiedSeconds = qint64(info.st_mtim.tv_sec);
    identity->record.modifiedNanoseconds = qint32(info.st_mtim.tv_nsec);
    identity->record.regularFile = identity->fileType == quint32(S_IFREG);
}

// followLinks chooses between stat and lstat; with lstat, a link is recorded as the link itself.
bool statPath(const QString& path, Identity* identity, bool followLinks = true) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    const int result =
        followLinks ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info);
    if (result != 0)
        return false;
    setIdentity(path, info, identity);
    return true;
}

QByteArray encode(const Identity& identity) {
    const Record& record = identity.record;
    const QByteArray path = record.path.toUtf8();
    QByteArray bytes;
    bytes.reserve(kHeaderSize + path.size());
    bytes.append(kMagic, sizeof kMagic);
    append<quint16>(bytes, kVersion);
    // Reserved word, written as zero and skipped when read.
    append<quint16>(bytes, 0);
    append<quint32>(bytes, identity.fileType);
    append<quint64>(bytes, record.device);
    append<quint64>(bytes, record.inode);
    append<qint64>(bytes, record.size);
    append<qint64>(bytes, record.modifiedSeconds);
    append<qint32>(bytes, record.modifiedNanoseconds);
    append<quint32>(bytes, quint32(path.size()));
    bytes.append(path);
    return bytes;
}

bool decode(const QByteArray& bytes, Identity* identity) {
    // Refused when too short for the header or when the magic does not match.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    const char* at = bytes.constData() + sizeof kMagic;
    if (take<quint16>(at) != kVersion)
        return false;
    take<quint16>(at);
    Identity read;
    read.fileType = take<quint32>(at);
    read.record.device = take<quint64>(at);
    read.record.inode = take<quint64>(at);
    read.record.size = take<qint64>(at);
    read.record.modifiedSeconds = take<qint64>(at);
    read.record.modifiedNanoseconds = take<qint32>(at);
    const quint32 pathBytes = take<quint32>(at);
    // The stated length must equal exactly the bytes that remain, so trailing data and a cut-off
    // path are refused, as are an empty path and an over-long one.
    if (pathBytes == 0 || pathBytes > kMaxPathBytes || bytes.size() - kHeaderSize != pathBytes)
        return false;
    const QByteArray path(at, qsizetype(pathBytes));
    // Only absolute paths are accepted, and a NUL would make the system see a shorter name.
    if (path.at(0) != '/' || path.contains('\0'))
        return false;
    read.record.path = QString::fromUtf8(path);
    // Bytes that are no UTF-8 come back different and name no file we wrote.
    if (read.record.path.toUtf8() != path)
        return false;
    read.record.regularFile = read.fileType == quint32(S_IFREG);
    *identity = read;
    return true;
}

// Compares device and inode alone: the same file under any name, whatever its size or time.
bool sameFile(const Identity& a, const Identity& b) {
    return a.record.device == b.record.device && a.record.inode == b.record.inode;
}

// Compares every stored field, so a reference is rewritten only when something it records has
// changed.
bool sameRecord(const Identity& a, const Identity& b) {
    return sameFile(a, b) && a.fileType == b.fileType && a.record.path == b.record.path &&
           a.record.size == b.record.size && a.record.modifiedSeconds == b.record.modifiedSeconds &&
           a.record.modifiedNanoseconds == b.record.modifiedNanoseconds;
}

// The entry of `folder` that is the recorded file under another name. Entries
// are looked at as they are, links not followed: a link to the file is not it.
bool findRenamed(const Identity& wanted, Identity* found) {
    // Only the folder the file was recorded in is searched; a move elsewhere is left to
    // findRelocated.
    const QString folder = QFileInfo(wanted.record.path).absolutePath();
    // O_NOFOLLOW refuses to enter a folder that has been replaced by a link.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // d_ino is not compared: layered file systems answer other numbers there.
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (quint64(info.st_dev) != wanted.record.device ||
            quint64(info.st_ino) != wanted.record.inode)
            continue;
        const QString path = QDir(folder).filePath(QFile::decodeName(entry->d_name));
        // The match is looked at again by path to fill in its full identity under its new name.
        ok = statPath(path, found);
        break;
    }
    ::closedir(dir);
    return ok;
}

// The recorded path's trailing components under `folder`, longest first. A
// link there is not the file.
bool findRelocated(const Identity& wanted, const QString& folder, Identity* found) {
    const QStringList parts = wanted.record.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A recorded "." or ".." could lead outside the relocation folder, so such a path is never
    // relocated.
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    // Example: /home/a/docs/x.txt under folder F tries F/home/a/docs/x.txt, then F/a/docs/x.txt,
    // F/docs/x.txt and F/x.txt.
    for (qsizetype first = 0; first < parts.size(); ++first) {
        const QString path = QDir(folder).filePath(parts.mid(first).join(QLatin1Char('/')));
        Identity candidate;
        // Only the type has to match, because a relocated copy is usually another inode and
        // sameFile would fail for it.
        if (statPath(path, &candidate, false) && candidate.fileType == wanted.fileType) {
            *found = candidate;
            return true;
        }
    }
    return false;
}

QString absoluteCleanPath(const QString& path) {
    // Only a relative path needs the working folder.
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    // A relative path is made absolute against the working folder; cleanPath then removes ".",
    // ".." and doubled slashes by text alone.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QByteArray encodeWithin(const Identity& identity) {
    const QByteArray bytes = encode(identity);
    // Null when the path is longer than decode accepts, so every reference made here can be read
    // back.
    return bytes.size() - kHeaderSize > qsizetype(kMaxPathBytes) ? QByteArray() : bytes;
}

// The end of a chain of links and its status, links not followed; nothing
// when the chain dangles, loops or runs too long.
std::optional<QString> chainEnd(const QString& path, struct stat* info) {
    // No name holds a NUL: the system would look at a shorter one.
    if (path.contains(QChar(0)))
        return std::nullopt;
    QString current = path;
    // Up to kMaxLinkChain links are followed; one more lstat then shows whether the last target is
    // itself a link.
    for (int links = 0; links <= kMaxLinkChain; ++links) {
        const QByteArray native = QFile::encodeName(current);
        if (::lstat(native.constData(), info) != 0)
            return std::nullopt;
        if (!S_ISLNK(info->st_mode))
            return current;
        if (links == kMaxLinkChain)
            break;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        // An error, an empty target, or a target that fills the whole buffer (and may have been
        // cut off) makes the chain unresolvable.
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(qsizetype(length));
        // A relative target counts from the link's own folder. Example: a link /a/b pointing to
        // ../c gives /a/../c, which is left uncleaned.
        const QString next = QFile::decodeName(target);
        current =
            QDir::isAbsolutePath(next) ? next : QFileInfo(current).absolutePath() + u'/' + next;
    }
    return std::nullopt;
}

} // namespace

QByteArray createReference(const QString& path) {
    // No name holds a NUL: the system would look at a shorter one.
    if (path.isEmpty() || path.contains(QChar(0)))
        return QByteArray();
    Identity identity;
    // statPath follows links, so the reference is to the file a link points at.
    if (!statPath(absoluteCleanPath(path), &identity))
        return QByteArray();
    return encodeWithin(identity);
}

bool parseReference(const QByteArray& bytes, Record* record) {
    Identity identity;
    if (!decode(bytes, &identity))
        return false;
    if (record)
        *record = identity.record;
    return true;
}

QString resolveReference(const QByteArray& bytes, const QString& relocationFolder,
                         QByteArray* updated) {
    // Cleared first, so a stale value never survives a failed or unchanged resolve.
    if (updated)
        *updated = QByteArray();
    Identity wanted;
    if (!decode(bytes, &wanted))
        return QString();
    Identity atPath;
    const bool exists = statPath(wanted.record.path, &atPath);
    Identity found = atPath;
    // First choice: the recorded path still names the same inode.
    bool ok = exists && sameFile(atPath, wanted);
    if (!ok)
        ok = findRenamed(wanted, &found);
    // Next, a different file of the same type at the recorded path, as after a save that replaced
    // the file by rename.
    if (!ok && exists && atPath.fileType == wanted.fileType) {
        found = atPath;
        ok = true;
    }
    // Last, the relocation folder, tried only when one is given.
    if (!ok && !relocationFolder.isEmpty())
        ok = findRelocated(wanted, relocationFolder, &found);
    if (!ok)
        return QString();
    // Example: after a.txt is renamed to b.txt, the answer is b.txt's path and *updated receives a
    // reference to b.txt.
    if (updated && !sameRecord(found, wanted))
        *updated = encode(found);
    return found.record.path;
}

QString resolveLinkChain(const QString& path) {
    struct stat info {};
    // A dangling, looping or over-long chain answers the path unchanged.
    return chainEnd(path, &info).value_or(path);
}

QByteArray createReferenceAtChainEnd(const QString& path, QString* end, const struct stat* looked,
                                     Record* record) {
    struct stat info {};
    std::optional<QString> last;
    // A caller's lstat of a non-link already describes the file, so the chain is not walked again.
    if (looked && !S_ISLNK(looked->st_mode) && !path.contains(QChar(0))) {
        info = *looked;
        last = path;
    } else {
        last = chainEnd(path, &info);
    }
    *end = last.value_or(path);
    // The status of a file that is no link is what following links sees; a
    // path with "." or ".." in it may name another file once made clean.
    if (!last || absoluteCleanPath(*last) != *last) {
        // Falls back to a lookup that follows links and cleans the path itself.
        QByteArray bytes = createReference(*end);
        if (record && !bytes.isNull())
            parseReference(bytes, record);
        return bytes;
    }
    Identity identity;
    // Built from the status already in hand, so the file is not looked at a second time.
    setIdentity(*last, info, &identity);
    QByteArray bytes = encodeWithin(identity);
    if (record && !bytes.isNull())
        *record = identity.record;
    return bytes;
}

} // namespace FileReference
