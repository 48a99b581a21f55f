/*
 * Helpers for the mail tests. awaitMail hands a completion to a send call and spins the event loop
 * until that completion has stored its answer, while writeTextFile and readFileBytes make and read
 * small files.
 */
#pragma once

// Waiting for a mailer's answer, and small files for the mail tests.

#include "layout/VQMailer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

struct MailAnswer {
    bool sent = false;
    QString error;
};

// Runs the event loop until the completion has run.
template <class Send> std::optional<MailAnswer> awaitMail(Send send) {
    // Shared ownership keeps the slot valid even if the completion runs after awaitMail has
    // returned.
    const auto answer = std::make_shared<std::optional<MailAnswer>>();
    send([answer](bool sent, const QString& error) { *answer = MailAnswer{sent, error}; });
    waitFor([&answer] { return answer->has_value(); });
    return *answer;
}

inline bool writeTextFile(const QString& path, const QByteArray& contents,
                          bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Returns false when the file cannot be opened or written; parent folders are made first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) < 0)
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

inline QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
