#pragma once

#include "catalog/VQFileCatalog.h"
#include "support/LocalHttpServer.h"
#include "support/WaitFor.h"

#include <QUrl>
#include <gtest/gtest.h>

// A marked photo from the web whose server holds its answer until given
// another: work on its page waits meanwhile.
inline void addHeldWebPhoto(VQFileCatalog& photos, LocalHttpServer& server, const char* path) {
    ASSERT_TRUE(server.isListening());
    LocalHttpServer::Reply held;
    held.hang = true;
    server.setReply(path, held);
    photos.addURLEntry(QUrl(QString::fromLatin1(server.url(path))));
    photos.setMarkerAtIndexTo(photos.fileCount() - 1, true);
    drainEvents();
}
