#pragma once
// Helper servers in processes of their own (a bus daemon, a web server in
// Python) say they listen by writing a first line; the wait for it ends with
// that line or the process's end.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

// Long enough for a loaded machine, where starting an interpreter has taken
// more than ten seconds; the wait ends as soon as the line is there.
inline constexpr int kServerStartMs = 60000;

// The process's first whole line on its standard output, without its end;
// empty when the process could not start, ended or took longer than ms.
inline QByteArray firstLine(QProcess& process, int ms = kServerStartMs) {
    QDeadlineTimer deadline(ms);
    if (!process.waitForStarted(int(deadline.remainingTime())))
        return {};
    while (!process.canReadLine()) {
        if (process.state() != QProcess::Running || deadline.hasExpired())
            return {};
        process.waitForReadyRead(int(deadline.remainingTime()));
    }
    return process.readLine().trimmed();
}
