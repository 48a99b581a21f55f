#include "documents/CatalogDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "shell/AppDelegate.h"
#include "shell/Application.h"
#include "shell/ImageLoader.h"
#include "shell/InstanceChannel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminate(int) {
    const int error = errno;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
    errno = error;
}

// A terminal's Ctrl-C or a session's TERM ends the application the way its Quit
// command does, so the ordered end runs; each one again, as each Quit is, so
// that one whose save question was cancelled is not the last heard.
void quitOnSignals(Application& app) {
    // Neither end blocks: a burst of signals must not hold the handler on a
    // full socket, and one read takes all that came.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char signals[64];
        while (::read(gSignalPipe[0], signals, sizeof signals) > 0) {
        }
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

void onFileSizeLimit(int) {}

// A write over the file size limit fails with its error (EFBIG), as one onto
// a full disk does, instead of ending the program with everything unsaved.
// Caught rather than ignored: the programs it starts (mail bridges, scripts)
// get the usual disposition back when they start.
void surviveFileSizeLimit() {
    struct sigaction sa {};
    sa.sa_handler = onFileSizeLimit;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

// For start-up measurements: with LUMISK_START_UP_REPORT naming a file, the
// application writes to it the processor time it has used (all its threads, in
// microseconds) when its loop first waits for events after a document window
// was drawn, then its peak resident memory (KiB) when the loop next waits with
// launch finished, and ends the way its Quit command does.
class StartUpReport : public QObject {
public:
    StartUpReport(QString path, QObject* parent) : QObject(parent), _path(std::move(path)) {
        qApp->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { waiting(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
            _drawn = true;
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    void waiting() {
        if (!_drawn || _done)
            return;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        if (_processorMicroseconds < 0)
            _processorMicroseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                                     usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        const AppDelegate* delegate = AppDelegate::current();
        if (!delegate || !delegate->launchComplete())
            return;
        _done = true;
        QFile report(_path);
        if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            report.write(QByteArray::number(_processorMicroseconds) + ' ' +
                         QByteArray::number(qlonglong(usage.ru_maxrss)) + '\n');
        QApplication::quit();
    }

    QString _path;
    bool _drawn = false;
    bool _done = false;
    long long _processorMicroseconds = -1;
};

void quitWhenIdleIfAsked(Application& app) {
    const QString report = qEnvironmentVariable("LUMISK_START_UP_REPORT");
    if (!report.isEmpty())
        new StartUpReport(report, &app);
}

constexpr char kApplicationName[] = "Lumisk";
constexpr char kDescription[] = "Lays photographs out on printable page templates and prints them.";
constexpr char kHelpDescription[] = "Shows this help.";
constexpr char kVersionDescription[] = "Shows the version.";
constexpr char kFilesSyntax[] = "[files...]";
constexpr char kFilesDescription[] =
    "Photo catalogs and templates to open, and image files and folders whose photos join the "
    "front catalog. A Lumisk that runs already takes them.";

// Qt's own options, which the application object takes out of the command line:
// those that take a value, and those that don't.
constexpr const char* kQtValueOptions[] = {
    "style",         "stylesheet", "qmljsdebugger",   "platform",    "platformpluginpath",
    "platformtheme", "plugin",     "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session",       "display",    "geometry"};
constexpr const char* kQtFlagOptions[] = {"widgetcount", "reverse"};

// What the command line asks for: the files and folders to open, as absolute
// paths; or, after --help, --version or a wrong option, the exit status. Those
// are answered before the application object exists, so they need no display.
struct CommandLine {
    QStringList paths;
    std::optional<int> exitStatus;
};

CommandLine readCommandLine(int& argc, char** argv) {
    QCommandLineParser parser;
    // "-platform" is one option, as Qt reads it, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(localizedString(QString::fromLatin1(kDescription)));
    // Not addHelpOption(): its --help-all would list Qt's options only with a display.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  localizedString(QString::fromLatin1(kHelpDescription)));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     localizedString(QString::fromLatin1(kVersionDescription)));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 localizedString(QString::fromLatin1(kFilesDescription)),
                                 QString::fromLatin1(kFilesSyntax));
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool parsed = parser.parse(arguments);
    if (!parsed || parser.isSet(help) || parser.isSet(version)) {
        // The help's usage line names the program as the core application knows it.
        QCoreApplication answering(argc, argv);
        if (!parsed) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(parser.errorText()));
            return {{}, EXIT_FAILURE};
        }
        if (parser.isSet(help))
            std::fputs(qPrintable(parser.helpText()), stdout);
        else
            std::printf("%s %s\n", kApplicationName, LUMISK_VERSION);
        return {{}, EXIT_SUCCESS};
    }
    CommandLine command;
    for (const QString& path : parser.positionalArguments())
        command.paths << QFileInfo(path).absoluteFilePath();
    return command;
}

} // namespace

int main(int argc, char* argv[]) {
    surviveFileSizeLimit();
    // Files and folders named on the command line, as the file manager's Open With
    // names them too. A Lumisk that runs already takes them, and this one ends.
    const CommandLine command = readCommandLine(argc, argv);
    if (command.exitStatus)
        return *command.exitStatus;
    const QStringList& paths = command.paths;

    Application app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QApplication::setApplicationVersion(QStringLiteral(LUMISK_VERSION));
    QApplication::setOrganizationName(QString::fromLatin1(kApplicationName));
    // The desktop entry, where a desktop looks for the icon and name of the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("lumisk"));
    QApplication::setQuitOnLastWindowClosed(false);

    InstanceChannel channel;
    if (channel.handOverOrListen(paths) == InstanceChannel::Outcome::HandedOver)
        return 0;

    quitOnSignals(app);
    quitWhenIdleIfAsked(app);
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    ImageLoader::registerDocumentTypes(documents);

    AppDelegate delegate;
    QObject::connect(
        &channel, &InstanceChannel::pathsReceived, &app,
        [&delegate](const QStringList& handed) { delegate.openHandedOverPaths(handed); });
    return delegate.applicationMain(paths);
}
