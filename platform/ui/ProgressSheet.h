#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The sheet a window shows while a job of its document works through its items
// (pages written to disk, images for an e-mail, exported photos): a message
// line, a bar and a Cancel button. The job tells it its progress by queued
// signals; the event loop runs as always meanwhile, so Cancel is answered at
// once, and the job stops within its current item.
//
// The sheet is modal to its window alone: the window's menus and toolbar wait
// while it shows, other windows go on.
class LUMISK_PLATFORM_EXPORT ProgressSheet : public QDialog {
    Q_OBJECT

public:
    // How long end() leaves the full bar in view before the sheet closes.
    static constexpr int kLingerMilliseconds = 500;

    explicit ProgressSheet(QWidget* window);
    ~ProgressSheet() override;

    // Shows the sheet over its window with the bar at 0 of `maximum` and no cancel asked.
    void begin(int maximum);
    void setMessage(const QString& message);
    QString message() const;
    void setValue(int value);
    int value() const;
    int maximum() const;
    void advance() { setValue(value() + 1); }

    // Whether Cancel has been asked for since the sheet was begun.
    bool isCancelled() const { return _cancelled; }

    // Fills the bar and closes the sheet kLingerMilliseconds later, without waiting for it.
    void end();

    QLabel* messageField() const { return _messageField; }
    QProgressBar* progressBar() const { return _progressBar; }
    QPushButton* cancelButton() const { return _cancelButton; }

Q_SIGNALS:
    void cancelRequested();

protected:
    // Escape asks to cancel, as the button does; only end() closes the sheet.
    void reject() override;
    // Closing the window (the application quits, say) asks to cancel and closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();

    QLabel* _messageField;
    QProgressBar* _progressBar;
    QPushButton* _cancelButton;
    bool _cancelled = false;
    int _closeTicket = 0;
};
