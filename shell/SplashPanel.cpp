/*
 * Builds a frameless, see-through top-level panel around one content widget, either a label
 * holding an image or a given view, which setUp wraps in a zero-margin layout with a drop shadow
 * and centres on the primary screen. Both constructors size _content before calling setUp, because
 * setUp sizes the panel from it. An application-wide event filter hands key presses and left or
 * right mouse presses in any widget of this window to the delegate, which can swallow them. With
 * no delegate set, every event passes through.
 */
#include "shell/SplashPanel.h"

#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

SplashPanel::SplashPanel(const QImage& image) {
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(image.size());
    _content = new QWidget(this);
    auto* layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    _content->resize(image.size());
    setUp();
}

SplashPanel::SplashPanel(QWidget* view) {
    _content = new QWidget(this);
    auto* layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    _content->resize(view->size());
    setUp();
}

SplashPanel::~SplashPanel() {
    qApp->removeEventFilter(this);
}

void SplashPanel::setUp() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Events reach the panel's controls before the panel; the delegate sees
    // them first.
    qApp->installEventFilter(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setWindowOpacity(1.0);
    auto* shadow = new QGraphicsDropShadowEffect(_content);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    _content->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_content);
    resize(_content->size());
    center();
}

bool SplashPanel::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the whole application, so it first lets through events for
    // objects that are not widgets, or whose top-level window is another window.
    if (!_delegate || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (_delegate->handlesKeyDown(*static_cast<QKeyEvent*>(event), *this))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto& press = *static_cast<QMouseEvent*>(event);
        // Middle and other buttons never reach the delegate. A true answer from the delegate
        // returns true here, which stops the event before the widget under the pointer sees it.
        if ((press.button() == Qt::LeftButton || press.button() == Qt::RightButton) &&
            _delegate->handlesMouseDown(press, *this))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SplashPanel::center() {
    // With no primary screen the panel keeps its position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        WindowPlacement::moveFrameTo(*this,
                                     WindowPlacement::centredIn(screen->availableGeometry()));
    }
}
