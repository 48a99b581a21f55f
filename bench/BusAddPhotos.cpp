// Adds photos to a running lumisk's catalog over the session bus, one AddPhoto
// call after the other, each waiting for its answer, as a script's calls go.
// The photos' paths are read from a file, one a line.
//   bench/BusAddPhotos <catalog object path> <file of paths>
// Exit status 0 when every call was answered without an error.
#include "support/PathList.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: BusAddPhotos <catalog object path> <file of paths>\n");
        return 2;
    }
    const std::optional<QStringList> paths = readPathList(argv[2]);
    if (!paths)
        return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString catalog = QString::fromLocal8Bit(argv[1]);
    int added = 0;
    for (const QString& path : *paths) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("com.varnsoft.Lumisk"), catalog,
            QStringLiteral("com.varnsoft.Lumisk.Catalog"), QStringLiteral("AddPhoto"));
        call << QVariantMap{{QStringLiteral("File"), path}};
        const QDBusMessage reply = bus.call(call, QDBus::Block, 120000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "AddPhoto %s: %s\n", qPrintable(path),
                         qPrintable(reply.errorMessage()));
            return 1;
        }
        ++added;
    }
    std::printf("%d added\n", added);
    return 0;
}
