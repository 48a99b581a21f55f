// The yardstick of StartUpBench: a bare Qt window, shown. With
// LUMISK_START_UP_REPORT naming a file, it ends the first time its loop waits
// for events after the window has been drawn, and writes there what lumisk
// writes: the processor time used by then (microseconds) and the peak resident
// memory (KiB); without, it stays until it is ended.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <sys/resource.h>
#include <utility>

namespace {

class Window : public QMainWindow {
public:
    bool drawn = false;

protected:
    void paintEvent(QPaintEvent* event) override {
        drawn = true;
        QMainWindow::paintEvent(event);
    }
};

void report(const QString& path) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long microseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                                   usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(microseconds) + ' ' +
                   QByteArray::number(qlonglong(usage.ru_maxrss)) + '\n');
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.resize(800, 600);
    window.show();
    const QString path = qEnvironmentVariable("LUMISK_START_UP_REPORT");
    if (!path.isEmpty())
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &app,
                         [&window, path, done = false]() mutable {
                             if (!window.drawn || std::exchange(done, true))
                                 return;
                             report(path);
                             QApplication::quit();
                         });
    return QApplication::exec();
}
