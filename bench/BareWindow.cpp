// The yardstick of StartUpBench: a bare Qt window, shown, ending the first time
// its loop waits for events after the window has been drawn.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMainWindow>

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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.resize(800, 600);
    window.show();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [&window] {
                         if (window.drawn)
                             QApplication::quit();
                     });
    return QApplication::exec();
}
