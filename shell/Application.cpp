/*
 * Sets up the application object: a wrapped style, a window icon built from PNG resources at
 * several sizes, and keeping windows on screen. Every event dispatch goes through notify, which
 * catches any exception leaving a handler, turns it into a name and a reason, and passes them to
 * reportException. reportException shows one critical alert at a time, using a flag that a scope
 * guard clears again. The alert's text comes from programErrorMessage, which fills a
 * three-placeholder template.
 */
#include "shell/Application.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/ApplicationStyle.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/WindowPlacement.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QScopeGuard>
#include <exception>

namespace {

constexpr char kProgramErrorTitle[] = "A Program Error Occurred!";
constexpr char kProgramErrorMessage[] =
    "This may or may not be serious, but you may want to save your work just to be safe. "
    "If the problem persists, please contact technical support at %1.\n\n%2 %3\n";
constexpr char kSupportAddress[] = "support@lumisk.org";
constexpr char kUnknownExceptionName[] = "UnknownException";
constexpr char kUnknownExceptionReason[] = "An exception of unknown type was raised.";
constexpr char kStandardExceptionName[] = "std::exception";
constexpr char kOKKey[] = "OK";
// Each size is looked up separately in the resources.
constexpr int kWindowIconSizes[] = {16, 32, 48, 64, 128};

// PNGs, not the scalable drawing, read by the PNG reader named: no image format
// plugin loads for them at start, nor is any probed.
QIcon applicationIcon() {
    QIcon icon;
    for (const int size : kWindowIconSizes) {
        // The size fills both %1 places, so 32 names the 32x32 folder.
        QFile file(QStringLiteral(":/icons/%1x%1/apps/lumisk.png").arg(size));
        // A size whose resource can't be opened is skipped. If none opens, the icon is empty.
        if (file.open(QIODevice::ReadOnly))
            icon.addPixmap(QPixmap::fromImage(Resources::imageFromBytes(file.readAll(), "png")));
    }
    return icon;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The new style wraps the current one, which is passed in as its base.
    setStyle(new ApplicationStyle(style()));
    // Every window that sets none of its own shows it.
    setWindowIcon(applicationIcon());
    WindowPlacement::keepWindowsOnScreen();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        // After any caught exception, control falls through to return false, so the event counts
        // as unhandled.
        return QApplication::notify(receiver, event);
    } catch (const Exception& exception) {
        // Catch clauses are tried in order, so the program's own Exception type keeps its own name
        // and reason before the generic handlers run.
        reportException(exception.name(), exception.reason());
    } catch (const std::exception& exception) {
        // what() is decoded as local 8-bit text. The name is fixed, since std::exception gives no
        // type name.
        reportException(QString::fromLatin1(kStandardExceptionName),
                        QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        reportException(QString::fromLatin1(kUnknownExceptionName),
                        QString::fromLatin1(kUnknownExceptionReason));
    }
    return false;
}

QString Application::programErrorMessage(const QString& name, const QString& reason) {
    // A single multi-argument arg fills %1, %2 and %3 in one pass, so a percent sign inside the
    // name or reason is not read as a placeholder.
    return QString::fromLatin1(kProgramErrorMessage)
        .arg(QString::fromLatin1(kSupportAddress), name, reason);
}

void Application::reportException(const QString& name, const QString& reason) {
    // An exception raised while the alert is running re-enters here and is dropped.
    if (_reporting)
        return;
    _reporting = true;
    // The guard clears the flag on every exit, including when the alert code throws.
    const auto done = qScopeGuard([this] { _reporting = false; });
    ModalAlert::beep();
    ModalAlert::Request alert(QString::fromLatin1(kProgramErrorTitle),
                              programErrorMessage(name, reason));
    alert.defaultButton = localizedString(QString::fromLatin1(kOKKey));
    alert.style = ModalAlert::Style::Critical;
    ModalAlert::run(alert);
}
