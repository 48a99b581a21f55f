// The yardstick of StartUpBench: a bare Qt window, shown, ending the first time
// its loop waits for events.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [] { QApplication::quit(); });
    return QApplication::exec();
}
