#pragma once
// Where the fuzz targets write: nothing is left in the temporary folder once
// a run has ended, and runs of one target side by side never share a file.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A folder of this run's own in the temporary folder, removed with all it
// holds when the run exits (libFuzzer ends with exit()).
inline const QString& runFolder() {
    static const QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("lumisk-fuzz-XXXXXX")));
    static const QString path = folder.path();
    if (!folder.isValid()) {
        std::fprintf(stderr, "no scratch folder: %s\n", qPrintable(folder.errorString()));
        std::abort();
    }
    return path;
}

inline QString runFilePath(const QString& name) {
    return QDir(runFolder()).filePath(name);
}

// A folder at a fixed path, for files the seeds name by their whole path:
// made by the first run that needs it and removed by the last one to end.
// Each run holds a shared lock on the folder; one that gets it exclusive at
// its end is the last. A run that comes while the last removes it waits, then
// makes it again.
class SharedFolder {
public:
    explicit SharedFolder(QString path) : _path(std::move(path)) {
        const QByteArray name = QFile::encodeName(_path);
        for (int tries = 0; tries < 100; ++tries) {
            QDir().mkpath(_path);
            _fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (_fd < 0)
                break;
            struct stat held {};
            struct stat now {};
            if (::flock(_fd, LOCK_SH) == 0 && ::fstat(_fd, &held) == 0 &&
                ::stat(name.constData(), &now) == 0 && held.st_ino == now.st_ino &&
                held.st_dev == now.st_dev)
                return;
            ::close(_fd);
            _fd = -1;
        }
        std::fprintf(stderr, "no shared folder at %s\n", qPrintable(_path));
        std::abort();
    }
    ~SharedFolder() {
        if (::flock(_fd, LOCK_EX | LOCK_NB) == 0)
            QDir(_path).removeRecursively();
        ::close(_fd);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const QString& path() const { return _path; }

private:
    QString _path;
    int _fd = -1;
};
