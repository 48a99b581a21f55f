#pragma once

#include "shell/SplashPanel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QLabel;
class QWidget;
class VQRollingView;

// The About panel: the application's picture over the scrolling credits. A
// click anywhere on it or the Escape key puts it away.
class SplashPanelController : public QObject, public SplashPanelDelegate {
    Q_OBJECT

public:
    static SplashPanelController* sharedInstance();
    ~SplashPanelController() override;

    // The picture with the credits, which start again from the bottom.
    void showPanel();
    // The picture alone, for the given time.
    void showPanelForTimeInterval(double seconds);
    void hidePanel();

    void showSplashPanel() { showPanel(); }
    void dismissSplashPanel() { hidePanel(); }

    bool handlesKeyDown(QKeyEvent& event, SplashPanel& panel) override;
    bool handlesMouseDown(QMouseEvent& event, SplashPanel& panel) override;

    SplashPanel* panel() const { return _panelToDisplay; }
    QWidget* accessoryView() const { return _splashAccessoryView; }
    VQRollingView* creditsView() const { return _splashCreditsView; }
    QTimer* rollingTimer() const { return _rollingTimer; }

    static constexpr int kCreditsHeight = 120;

private:
    SplashPanelController();
    void createPanelToDisplay();
    bool accessoryInPanel() const;

    QWidget* _splashAccessoryView = nullptr; // owned here while out of the panel
    QWidget* _splashImageView = nullptr;
    QLabel* _splashImage = nullptr;
    VQRollingView* _splashCreditsView = nullptr;
    SplashPanel* _panelToDisplay = nullptr;
    QPointer<QTimer> _rollingTimer;
};
