#pragma once
// Helper servers in processes of their own (a bus daemon, a web server in
// Python) say they listen by writing a first line; the wait for it ends with
// that line or the process's end, however long a busy machine takes to start
// an interpreter.
#include "support/TestRun.h"

#include <QByteArray>
#include <QProcess>

// The process's first whole line on its standard output, without its end;
// empty when the process could not start, ended first, or waits ended first.
inline QByteArray firstLine(QProcess& process) {
    if (!process.waitForStarted(-1))
        return {};
    const RunNote::Waiting noted("the first line of " + process.program().toStdString());
    while (!process.canReadLine()) {
        if (process.state() != QProcess::Running || RunNote::waitsEnd().hasExpired())
            return {};
        process.waitForReadyRead(RunNote::msUntilWaitsEnd());
    }
    return process.readLine().trimmed();
}
