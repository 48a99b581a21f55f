#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

// The answer of a command whose work goes on after its handler has returned
// (a job): given once, later, on the main thread, with the command's error
// (empty for success). One that goes unanswered answers that the work was
// stopped, so that a script never waits for nothing.
class LUMISK_PLATFORM_EXPORT ScriptReply {
public:
    using Answer = std::function<void(const QString& error)>;
    explicit ScriptReply(Answer answer);
    ~ScriptReply();
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    void answer(const QString& error = {});

private:
    Answer _answer;
};

// One command of a script: its name, its evaluated arguments by key and the
// error its handler may set. No error means the command succeeded.
//
// Scripts run without interaction: a command never waits on a question to the
// user; what it would ask is its error instead.
class LUMISK_PLATFORM_EXPORT ScriptCommand {
public:
    ScriptCommand(QString name, QVariantMap arguments = {});

    const QString& name() const { return _name; }
    const QVariantMap& arguments() const { return _arguments; }
    // Present and not null.
    bool hasArgument(const QString& key) const;
    QVariant argument(const QString& key) const { return _arguments.value(key); }

    // What kind of failure a command met, for front ends that tell them apart.
    enum class Failure {
        // The command ran into an error of its own (arguments, files, the work).
        Failed,
        // The command was refused because other work holds what it would change.
        Busy,
    };

    bool failed() const { return !_errorString.isEmpty(); }
    const QString& errorString() const { return _errorString; }
    Failure failure() const { return _failure; }
    void setErrorString(const QString& error, Failure failure = Failure::Failed) {
        _errorString = error;
        _failure = failure;
    }

    // Set by the front end before it dispatches: where an answer given later goes.
    void setLaterAnswer(ScriptReply::Answer answer) { _laterAnswer = std::move(answer); }
    // The handler's work goes on: the front end answers nothing now, and the
    // reply answers once the work has ended. Without a later answer set, the
    // reply's answer goes nowhere.
    std::shared_ptr<ScriptReply> suspendExecution();
    bool isSuspended() const { return _suspended; }

private:
    QString _name;
    QVariantMap _arguments;
    QString _errorString;
    Failure _failure = Failure::Failed;
    ScriptReply::Answer _laterAnswer;
    bool _suspended = false;
};

// Hands a command to the handler registered under its name.
class LUMISK_PLATFORM_EXPORT ScriptDispatcher {
public:
    using Handler = std::function<void(ScriptCommand&)>;

    // A later registration of the same name replaces the earlier one.
    void registerCommand(const QString& name, Handler handler);
    bool hasCommand(const QString& name) const { return _handlers.contains(name); }
    QStringList commandNames() const;

    // False, with the command's error set, for a name nobody handles;
    // otherwise whether the handler left the command without an error.
    bool dispatch(ScriptCommand& command) const;

private:
    QHash<QString, Handler> _handlers;
};
