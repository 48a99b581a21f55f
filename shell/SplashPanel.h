#pragma once

#include <QImage>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;
class SplashPanel;

// Who may take a panel's key-downs and mouse-downs before its controls do.
class SplashPanelDelegate {
public:
    virtual ~SplashPanelDelegate() = default;
    // True: the event is taken and goes no further.
    virtual bool handlesKeyDown(QKeyEvent& event, SplashPanel& panel) = 0;
    virtual bool handlesMouseDown(QMouseEvent& event, SplashPanel& panel) = 0;
};

// A frameless panel that still takes the keyboard; clear around its content,
// which casts a shadow. It stacks as the application's other windows do, not
// above other applications. Its delegate sees the key-downs and left and
// right mouse-downs meant for anything in it first.
class SplashPanel : public QWidget {
    Q_OBJECT

public:
    // The panel shows the image alone.
    explicit SplashPanel(const QImage& image);
    // The panel holds the view, at the view's size.
    explicit SplashPanel(QWidget* view);
    ~SplashPanel() override;

    // The plain view that holds the panel's content.
    QWidget* contentView() const { return _content; }
    void center();

    SplashPanelDelegate* delegate() const { return _delegate; }
    void setDelegate(SplashPanelDelegate* delegate) { _delegate = delegate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();

    QWidget* _content = nullptr;
    SplashPanelDelegate* _delegate = nullptr;
};
