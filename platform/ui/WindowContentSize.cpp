#include "platform/ui/WindowContentSize.h"

#include <QLayout>
#include <QMainWindow>

namespace WindowContentSize {

QSize contentSize(QMainWindow& window) {
    const QWidget* central = window.centralWidget();
    if (!central)
        return window.size();
    // A hidden window's resizes reach its layout only as it is shown.
    if (QLayout* layout = window.layout(); layout && !window.isVisible()) {
        layout->invalidate();
        layout->activate();
    }
    return central->size();
}

void setContentSize(QMainWindow& window, const QSize& size) {
    QLayout* layout = window.layout();
    QWidget* central = window.centralWidget();
    if (!layout || !central) {
        window.resize(size);
        return;
    }
    // What lies around the content is measured on the laid-out window, twice:
    // a menu bar wraps to the width, so the bars may be higher once the width
    // is right.
    for (int pass = 0; pass < 2; ++pass) {
        layout->invalidate();
        layout->activate();
        window.resize(size + (window.size() - central->size()));
    }
    layout->invalidate();
    layout->activate();
}

} // namespace WindowContentSize
