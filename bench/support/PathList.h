#pragma once

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <optional>

// The paths of a file that names one a line, as the real-program benches hand
// their photos to the small tools that add them; blank lines are passed over.
inline std::optional<QStringList> readPathList(const char* file) {
    QFile list(QString::fromLocal8Bit(file));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return std::nullopt;
    }
    QStringList paths;
    while (!list.atEnd()) {
        const QString path = QString::fromLocal8Bit(list.readLine()).trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}
