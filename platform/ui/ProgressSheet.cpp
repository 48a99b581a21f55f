/*
 * Shows a modal sheet with a message, a progress bar and a Cancel button for a running job. begin
 * resets and shows the sheet, setValue clamps into the range, and end fills the bar, disables
 * Cancel and hides after a delay. A close-ticket counter lets a later begin or close cancel a
 * pending hide. Cancel, Escape (through reject) and closing all go through requestCancel, which
 * emits cancelRequested at most once per begin.
 */
#include "platform/ui/ProgressSheet.h"

#include "platform/ui/SheetKeyboard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Wide enough for a file name and a page message without the sheet resizing.
constexpr int kMessageWidth = 360;

} // namespace

ProgressSheet::ProgressSheet(QWidget* window)
    : QDialog(window), _messageField(new QLabel(this)), _progressBar(new QProgressBar(this)),
      _cancelButton(
          new QPushButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), this)) {
    // With a window the sheet blocks only that window; without one it blocks the whole
    // application.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    SheetKeyboard::keep(this);
    _messageField->setObjectName(QStringLiteral("message"));
    _messageField->setMinimumWidth(kMessageWidth);
    _progressBar->setObjectName(QStringLiteral("progress"));
    _progressBar->setTextVisible(false);
    _cancelButton->setObjectName(QStringLiteral("cancel"));
    // With auto-default off, Return does not trigger Cancel when the button has focus.
    _cancelButton->setAutoDefault(false);
    connect(_cancelButton, &QPushButton::clicked, this, &ProgressSheet::requestCancel);
    // The application's menu stays at hand while a sheet shows, as on the
    // desktop this platform stands in for: Quit quits, which stops the job first.
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_messageField);
    layout->addWidget(_progressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancelButton);
    layout->addLayout(buttons);
}

ProgressSheet::~ProgressSheet() = default;

void ProgressSheet::begin(int maximum) {
    // Raising the ticket makes any hide still pending from an earlier end do nothing.
    ++_closeTicket;
    _cancelled = false;
    _cancelButton->setEnabled(true);
    // A negative maximum becomes 0, and a 0..0 range makes QProgressBar show a busy indicator.
    _progressBar->setRange(0, std::max(maximum, 0));
    _progressBar->setValue(0);
    show();
    raise();
    activateWindow();
}

void ProgressSheet::setMessage(const QString& message) {
    _messageField->setText(message);
}

QString ProgressSheet::message() const {
    return _messageField->text();
}

void ProgressSheet::setValue(int value) {
    // With a range of 0..10, 15 shows as 10 and -3 as 0.
    _progressBar->setValue(std::clamp(value, _progressBar->minimum(), _progressBar->maximum()));
}

int ProgressSheet::value() const {
    return _progressBar->value();
}

int ProgressSheet::maximum() const {
    return _progressBar->maximum();
}

void ProgressSheet::end() {
    setValue(maximum());
    _cancelButton->setEnabled(false);
    const int ticket = ++_closeTicket;
    QTimer::singleShot(kLingerMilliseconds, this, [this, ticket] {
        // A sheet begun again meanwhile stays.
        if (ticket == _closeTicket)
            hide();
    });
}

void ProgressSheet::reject() {
    requestCancel();
}

void ProgressSheet::closeEvent(QCloseEvent* event) {
    requestCancel();
    // The ticket is raised after the cancel so that a hide still pending from end does nothing
    // once the sheet is closing.
    ++_closeTicket;
    event->accept();
}

void ProgressSheet::requestCancel() {
    // After end the button is disabled, so a cancel arriving then is ignored, as is one on a
    // hidden sheet or a second one after the first.
    if (_cancelled || !isVisible() || !_cancelButton->isEnabled())
        return;
    _cancelled = true;
    Q_EMIT cancelRequested();
}
