#include "documents/CatalogDocument.h"
#include "platform/documents/DocumentController.h"
#include "shell/AppDelegate.h"
#include "shell/Application.h"
#include "shell/ImageLoader.h"
#include "shell/InstanceChannel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSocketNotifier>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminate(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}

// A terminal's Ctrl-C or a session's TERM ends the application the way its Quit
// command does, so the ordered end runs.
void quitOnSignals(Application& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] auto n = ::read(gSignalPipe[0], &c, 1);
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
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

} // namespace

int main(int argc, char* argv[]) {
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumisk"));
    QApplication::setOrganizationName(QStringLiteral("Lumisk"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Files and folders named on the command line, as the file manager's Open With
    // names them too. A Lumisk that runs already takes them, and this one ends.
    QStringList paths;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        paths << QFileInfo(arguments[i]).absoluteFilePath();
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
