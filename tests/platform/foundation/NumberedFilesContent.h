#pragma once
// The files NumberedFilesTest and its probe write: "f_<number>.bin" holding
// the writer's tag and item, then the tag repeated to the size, so that a
// file read back tells who wrote it and whether it is whole.
#include "platform/foundation/HeldFolder.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The folder held as a user's choice holds it.
inline std::shared_ptr<const HeldFolder> heldFolder(const QString& folder) {
    return std::make_shared<const HeldFolder>(folder);
}

inline QString numberedFileName(int number) {
    return QStringLiteral("f_%1.bin").arg(number, 4, 10, QLatin1Char('0'));
}

inline QByteArray numberedFileContent(char tag, int item, int size) {
    QByteArray bytes = QByteArray(1, tag) + ':' + QByteArray::number(item) + '\n';
    bytes.append(QByteArray(std::max(0, size - int(bytes.size())), tag));
    return bytes;
}
