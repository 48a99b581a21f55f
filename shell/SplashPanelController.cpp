/*
 * Keeps one splash panel around a picture and, below it when asked, an accessory strip holding a
 * rolling credits view. showPanel moves the strip into the panel, grows the panel by the strip's
 * height and starts a timer that rolls the credits. showPanelForTimeInterval takes the strip out
 * again, shrinks the panel and hides it after the given time. Whether the strip is in the panel is
 * read from its parent, which the layout sets on adding and setParent(nullptr) clears on removal.
 * The controller is the panel's delegate, so Escape or a left or right click hides it.
 */
#include "shell/SplashPanelController.h"

#include "platform/foundation/Resources.h"
#include "shell/SplashPanel.h"
#include "shell/VQRollingView.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr char kSplashImage[] = "Splash.png";
constexpr int kRollingInterval = 50; // ms
constexpr int kFallbackWidth = 400;
constexpr int kFallbackHeight = 200;

QImage splashImage() {
    QImage image = Resources::applicationImageNamed(QLatin1String(kSplashImage));
    if (image.isNull()) {
        image = QImage(kFallbackWidth, kFallbackHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    }
    return image;
}
} // namespace

SplashPanelController* SplashPanelController::sharedInstance() {
    // Made on the first call; every later call returns the same object.
    static SplashPanelController* controller = new SplashPanelController;
    return controller;
}

SplashPanelController::SplashPanelController() {
    const QImage image = splashImage();
    _splashImageView = new QWidget;
    _splashImage = new QLabel(_splashImageView);
    _splashImage->setPixmap(QPixmap::fromImage(image));
    _splashImage->setFixedSize(image.size());

    _splashAccessoryView = new QWidget;
    _splashAccessoryView->resize(image.width(), kCreditsHeight);
    _splashCreditsView =
        new VQRollingView(QSize(image.width(), kCreditsHeight), _splashAccessoryView);

    // The image view must have its size before the panel is built, since the panel takes its
    // view's size.
    createPanelToDisplay();
    _panelToDisplay->center();
}

SplashPanelController::~SplashPanelController() {
    // While in the panel, the strip is a descendant of it and is deleted with it; only a detached
    // strip needs deleting here.
    if (!accessoryInPanel())
        delete _splashAccessoryView;
    delete _panelToDisplay;
}

void SplashPanelController::createPanelToDisplay() {
    _splashImageView->setFixedSize(_splashImage->pixmap().size());
    _panelToDisplay = new SplashPanel(_splashImageView);
    _panelToDisplay->setDelegate(this);
}

bool SplashPanelController::handlesKeyDown(QKeyEvent& event, SplashPanel&) {
    if (event.key() != Qt::Key_Escape)
        return false;
    dismissSplashPanel();
    return true;
}

bool SplashPanelController::handlesMouseDown(QMouseEvent&, SplashPanel&) {
    dismissSplashPanel();
    return true;
}

bool SplashPanelController::accessoryInPanel() const {
    return _splashAccessoryView->parentWidget() != nullptr;
}

void SplashPanelController::showPanel() {
    if (!accessoryInPanel()) {
        const int width = _panelToDisplay->width();
        _splashAccessoryView->setFixedSize(width, _splashAccessoryView->height());
        _panelToDisplay->contentView()->layout()->addWidget(_splashAccessoryView);
        // With the 400 by 200 fallback picture, the strip is 400 by 120, and the content and panel
        // become 400 by 320.
        _panelToDisplay->contentView()->setFixedHeight(_panelToDisplay->height() +
                                                       _splashAccessoryView->height());
        _panelToDisplay->setFixedSize(width, _panelToDisplay->contentView()->height());
        _panelToDisplay->center();
    }
    if (!_rollingTimer) {
        // _rollingTimer is a QPointer, so after hidePanel deletes the timer it reads null and the
        // next showPanel makes a new one.
        _rollingTimer = new QTimer(this);
        _rollingTimer->setInterval(kRollingInterval);
        connect(_rollingTimer, &QTimer::timeout, _splashCreditsView, &VQRollingView::roll);
        _rollingTimer->start();
    }
    _splashCreditsView->reset();
    _splashImage->setPixmap(QPixmap::fromImage(splashImage()));
    _panelToDisplay->show();
    _panelToDisplay->raise();
    _panelToDisplay->activateWindow();
}

void SplashPanelController::showPanelForTimeInterval(double seconds) {
    if (accessoryInPanel()) {
        _panelToDisplay->contentView()->layout()->removeWidget(_splashAccessoryView);
        _splashAccessoryView->setParent(nullptr);
        // Reverses showPanel's growth: a 320-high panel with a 120-high strip goes back to 200.
        const int height = _panelToDisplay->height() - _splashAccessoryView->height();
        _panelToDisplay->contentView()->setFixedHeight(height);
        _panelToDisplay->setFixedSize(_panelToDisplay->width(), height);
        _panelToDisplay->center();
    }
    _panelToDisplay->show();
    _panelToDisplay->raise();
    _panelToDisplay->activateWindow();
    // The time is truncated to whole milliseconds: 2.5 seconds gives 2500.
    QTimer::singleShot(static_cast<int>(seconds * 1000), _panelToDisplay, &QWidget::hide);
}

void SplashPanelController::hidePanel() {
    if (_rollingTimer) {
        _rollingTimer->stop();
        delete _rollingTimer;
    }
    _panelToDisplay->hide();
}
