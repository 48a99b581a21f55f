/*
 * Runs the Python exchange server as a child process over a temporary folder, which holds
 * state.json, calls.log and a files folder. Tests set the server's state by rewriting state.json,
 * read the calls it logged from calls.log, and reach it at the port it prints as its first line.
 */
#include "support/ExchangeServer.h"
#include "support/ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

ExchangeServer::ExchangeServer() {
    QDir(_dir.path()).mkdir(QStringLiteral("files"));
    // The empty state is written before the process starts, so the path given to it already holds
    // a JSON object.
    setState({});
    _process.setProgram(QStringLiteral("/usr/bin/python3"));
    _process.setArguments({QStringLiteral(LUMISK_TEST_SUPPORT_DIR "/exchange_server.py"),
                           _dir.filePath(QStringLiteral("state.json")),
                           _dir.filePath(QStringLiteral("calls.log")), filesFolder()});
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start();
    // An empty or non-numeric first line gives toInt() 0, which counts as failure.
    _port = firstLine(_process).toInt();
    if (_port <= 0)
        qWarning("The exchange server did not start: %s",
                 _process.readAllStandardError().constData());
}

ExchangeServer::~ExchangeServer() {
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

QUrl ExchangeServer::endpoint() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(_port));
}

QString ExchangeServer::fileURL(const QString& name) const {
    return QStringLiteral("http://127.0.0.1:%1/files/%2").arg(_port).arg(name);
}

QString ExchangeServer::filesFolder() const {
    return _dir.filePath(QStringLiteral("files"));
}

void ExchangeServer::setState(const QJsonObject& state) {
    QFile file(_dir.filePath(QStringLiteral("state.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(state).toJson());
}

QJsonArray ExchangeServer::calls() const {
    QFile file(_dir.filePath(QStringLiteral("calls.log")));
    QJsonArray calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // One JSON array per line; blank lines are skipped, and a line that is not an array appends an
    // empty one.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            calls.append(QJsonDocument::fromJson(line).array());
    return calls;
}

QStringList ExchangeServer::calledMethods() const {
    QStringList methods;
    // A call's first element is its method name; a call without one gives an empty string.
    for (const QJsonValue& call : calls())
        methods.append(call.toArray().at(0).toString());
    return methods;
}
