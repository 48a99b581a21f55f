/*
 * A reply holds a one-shot answer, and its destructor gives that answer if nobody else did. A
 * command records its error and, once suspended, hands out a reply bound to its later answer. The
 * dispatcher looks up handlers by name and counts a dispatch as successful when the command is
 * left without an error.
 */
#include "platform/system/ScriptCommand.h"

#include <algorithm>
#include <utility>

ScriptReply::ScriptReply(Answer answer) : _answer(std::move(answer)) {}

ScriptReply::~ScriptReply() {
    answer(QStringLiteral("The command was stopped before it ended."));
}

void ScriptReply::answer(const QString& error) {
    // std::exchange empties the answer before calling it, so a second call finds nothing and does
    // nothing; that includes the destructor's call.
    if (Answer answer = std::exchange(_answer, nullptr))
        answer(error);
}

ScriptCommand::ScriptCommand(QString name, QVariantMap arguments)
    : _name(std::move(name)), _arguments(std::move(arguments)) {}

std::shared_ptr<ScriptReply> ScriptCommand::suspendExecution() {
    _suspended = true;
    // The reply gets a copy of the later answer as it stands at this moment, so setLaterAnswer
    // must come before this call to take effect.
    return std::make_shared<ScriptReply>(_laterAnswer);
}

bool ScriptCommand::hasArgument(const QString& key) const {
    const QVariant value = _arguments.value(key);
    return value.isValid() && !value.isNull();
}

void ScriptDispatcher::registerCommand(const QString& name, Handler handler) {
    _handlers.insert(name, std::move(handler));
}

QStringList ScriptDispatcher::commandNames() const {
    QStringList names = _handlers.keys();
    std::sort(names.begin(), names.end());
    return names;
}

bool ScriptDispatcher::dispatch(ScriptCommand& command) const {
    const auto handler = _handlers.constFind(command.name());
    if (handler == _handlers.constEnd()) {
        command.setErrorString(QStringLiteral("Unknown command \"%1\".").arg(command.name()));
        return false;
    }
    (*handler)(command);
    return !command.failed();
}
