#pragma once

#include "shell/AppDelegate.h"
#include "support/LocalHttpServer.h"

#include <QString>

// A version file on a server of its own that offers build 27 to the running
// build 26 when asked by an automatic check; the delegate is pointed at it.
class NewerVersionServer {
public:
    explicit NewerVersionServer(AppDelegate& delegate) {
        LocalHttpServer::Reply reply;
        reply.body = "2.1.1;27;June 5, 2006;http://www.lumisk.org/Downloads/Lumisk.tgz\n";
        _server.setReply(kAutomaticQuery, reply);
        delegate.setVersionFileURL(QString::fromLatin1(_server.url("/VyxVersion.txt")));
    }
    // The automatic checks that asked.
    int checks() { return _server.requestCount(kAutomaticQuery); }
    // What the update notice says.
    static QString notice() {
        return QStringLiteral("Version 2.1.1 of Lumisk was released on June 5, 2006.\r");
    }

private:
    static constexpr char kAutomaticQuery[] = "/VyxVersion.txt?launchVersion=26";
    LocalHttpServer _server;
};
