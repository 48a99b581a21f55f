/*
 * Prints a view through Qt's printer, either at once (runOperation) or from the event loop for a
 * window (runOperationModalForWindow). Both paths make a printer from the page set-up and may
 * answer the print panel, through a responder, a modal dialog or a sheet. printPages then draws
 * each page rect of the view into a PrintSpool, which hands the pages on only after the painter
 * has ended cleanly. RunningScope keeps a per-thread stack of running operations, so
 * currentOperation answers on whichever thread draws. For a window, drawing may move to a
 * PagesJob; the shared `_alive` flag stops queued callbacks from using a destroyed operation.
 */
#include "platform/printing/PrintOperation.h"

#include "platform/documents/View.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/Job.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/printing/PrintSpool.h"
#include "platform/ui/ModalAlert.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// The view's rects are in points, and printer.resolution() is in dots per inch, so a 600 dpi
// printer gives 600 / 72 ≈ 8.33 device units per point.
constexpr double kPointsPerInch = 72;

// Operations running on this thread, innermost last.
thread_local std::vector<PrintOperation*> tRunning;

// Built on first use and shared by every thread, unlike tRunning, which each thread has on its
// own.
PrintOperation::PanelResponder& panelResponder() {
    static PrintOperation::PanelResponder responder;
    return responder;
}

// Pushes on construction and pops on destruction, so an early return inside the scope still pops,
// and nested runs unwind innermost first.
struct RunningScope {
    explicit RunningScope(PrintOperation* operation) { tRunning.push_back(operation); }
    ~RunningScope() { tRunning.pop_back(); }
};

} // namespace

// The pages of a run for a window, drawn on the job's thread.
class PrintOperation::PagesJob : public Job {
public:
    // The printer is shared because preparePrinterLater hands it on as a shared_ptr; the job keeps
    // it alive while its thread draws.
    PagesJob(PrintOperation& operation, std::shared_ptr<QPrinter> printer)
        : Job(QObject::tr("Print")), _operation(operation), _printer(std::move(printer)) {}
    // Cancelling and then waiting means the drawing thread has stopped using the operation and
    // printer before the members go.
    ~PagesJob() override {
        cancel();
        wait();
    }
    bool printed() const { return _printed; }

protected:
    // Runs on the job's thread, so the scope pushes onto that thread's own tRunning.
    void run() override {
        const RunningScope running(&_operation);
        _printed =
            _operation.printPages(*_printer, cancelFlag().get(), [this](int done, int total) {
                // For pages 1 to 5, drawing page 3 reports done 2 of total 5, which is shown as
                // "Printing page 3 of 5".
                reportProgress(done, total,
                               QObject::tr("Printing page %1 of %2 ...").arg(done + 1).arg(total));
            });
        _operation._currentPage = 0;
    }

private:
    PrintOperation& _operation;
    std::shared_ptr<QPrinter> _printer;
    bool _printed = false;
};

PrintOperation::PrintOperation(View* view, const PrintInfo& printInfo)
    : _view(view), _printInfo(printInfo) {}

// Clearing the flag first makes any queued timer, sheet or finished callback return without
// touching this object; waiting keeps the job's run from outliving it.
PrintOperation::~PrintOperation() {
    *_alive = false;
    // Its pages are drawn from this operation's view.
    if (_job) {
        _job->cancel();
        _job->wait();
    }
}

PrintOperation* PrintOperation::currentOperation() {
    return tRunning.empty() ? nullptr : tRunning.back();
}

PrintOperation::PanelResponder PrintOperation::setPanelResponder(PanelResponder responder) {
    PanelResponder previous = std::move(panelResponder());
    panelResponder() = std::move(responder);
    return previous;
}

// A title that was set comes first; otherwise the panel's window, set by a run for a window, is
// used before the view's window; with no controller or document the title is empty.
QString PrintOperation::jobTitle() const {
    if (!_jobTitle.isEmpty())
        return _jobTitle;
    const QWidget* window = _panelWindow ? _panelWindow.data() : _view ? _view->window() : nullptr;
    const WindowController* controller = WindowController::forWindow(window);
    return controller && controller->document() ? controller->document()->displayName() : QString();
}

std::unique_ptr<QPrinter> PrintOperation::makePrinter() const {
    // With the full page on, printing coordinates start at the paper's corner, and printPages adds
    // the margins itself.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobTitle());
    printer->setPageLayout(_printInfo.toPageLayout());
    printer->setFullPage(true);
    if (_jobStyle == JobStyle::Photo)
        printer->setColorMode(QPrinter::Color);
    if (!_pdfPath.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(_pdfPath);
    }
    return printer;
}

// Qt's panel gives the printer the chosen queue's own default paper. The
// view's pages are laid out on the page set-up of this operation, so it goes
// back to the printer: another paper would cut the pages.
void PrintOperation::keepPageSetUp(QPrinter& printer) const {
    printer.setPageLayout(_printInfo.toPageLayout());
    printer.setFullPage(true);
}

// Clearing the reason first leaves it empty when the panel is cancelled, so runOperation then
// shows no alert for a cancel.
std::unique_ptr<QPrinter> PrintOperation::preparePrinter() {
    _failure.clear();
    if (!_view)
        return nullptr;
    std::unique_ptr<QPrinter> printer = makePrinter();
    if (_pdfPath.isEmpty() && _showsPrintPanel) {
        if (!runPanel(*printer))
            return nullptr;
        keepPageSetUp(*printer);
    }
    return printer;
}

// Makes the same decisions as preparePrinter, but delivers its answer through `ready`, which the
// sheet path calls only after this has returned.
void PrintOperation::preparePrinterLater(std::function<void(std::shared_ptr<QPrinter>)> ready) {
    _failure.clear();
    if (!_view) {
        ready(nullptr);
        return;
    }
    std::shared_ptr<QPrinter> printer = makePrinter();
    if (!_pdfPath.isEmpty() || !_showsPrintPanel) {
        ready(printer);
        return;
    }
    if (const PanelResponder& responder = panelResponder()) {
        const bool accepted = responder(*this, *printer);
        if (accepted)
            keepPageSetUp(*printer);
        ready(accepted ? printer : nullptr);
        return;
    }
    // Without a QApplication no widget dialog can run, so the printer goes on as made, as runPanel
    // does by returning true.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ready(printer);
        return;
    }
    QWidget* parent = _panelWindow ? _panelWindow.data() : _view->window();
    // Allocated on the heap because it outlives this call; the sheet's callback releases it with
    // deleteLater.
    auto* dialog = new QPrintDialog(printer.get(), parent);
    if (_jobStyle == JobStyle::Photo) {
        dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog->setOption(QAbstractPrintDialog::PrintCollateCopies, false);
        dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    }
    if (_accessoryView)
        dialog->setOptionTabs({_accessoryView.data()});
    // The lambda holds a copy of the printer, so the printer lives until the sheet ends even
    // though this function has already returned.
    ModalAlert::beginDialogSheet(parent, dialog,
                                 [this, alive = _alive, dialog, printer, accessory = _accessoryView,
                                  ready = std::move(ready)](int result) {
                                     // The panel gave the accessory a parent of its own: its owner
                                     // keeps it.
                                     if (accessory)
                                         accessory->setParent(nullptr);
                                     dialog->deleteLater();
                                     // The dialog and the accessory are dealt with above even when
                                     // the operation is gone; only `ready`, which uses this, is
                                     // skipped.
                                     if (!*alive)
                                         return;
                                     const bool accepted = result == QDialog::Accepted;
                                     if (accepted)
                                         keepPageSetUp(*printer);
                                     ready(accepted ? printer : nullptr);
                                 });
}

// Shows the panel modally and draws on the calling thread, then returns the result.
bool PrintOperation::runOperation() {
    _running = true;
    bool printed = false;
    if (std::unique_ptr<QPrinter> printer = preparePrinter()) {
        const RunningScope running(this);
        printed = printPages(*printer);
        _currentPage = 0;
    }
    // reportFailure shows nothing when `_failure` is empty, as it is after a cancelled panel.
    if (!printed)
        reportFailure();
    _running = false;
    return printed;
}

bool PrintOperation::runPanel(QPrinter& printer) {
    if (const PanelResponder& responder = panelResponder())
        return responder(*this, printer);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    QPrintDialog dialog(&printer, _panelWindow ? _panelWindow.data() : _view->window());
    if (_jobStyle == JobStyle::Photo) {
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    }
    if (_accessoryView)
        dialog.setOptionTabs({_accessoryView.data()});
    const bool accepted = ModalAlert::runDialog(dialog) == QDialog::Accepted;
    // The panel gave the accessory a parent of its own: its owner keeps it.
    if (_accessoryView)
        _accessoryView->setParent(nullptr);
    return accepted;
}

bool PrintOperation::printPages(QPrinter& printer, const std::atomic<bool>* cancelled,
                                const std::function<void(int done, int total)>& progress) {
    PageRange range;
    // A view that reports no page range, or an empty one, is printed as its page 1 only.
    if (!_view->knowsPageRange(range) || range.length < 1)
        range = PageRange{1, 1};
    int first = range.location;
    int last = range.location + range.length - 1;
    // Pages chosen in the panel, within those the view has.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // View pages 1–10 with panel pages 3–20 print 3 to 10; a toPage of 0 keeps the view's last
        // page.
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    // For example, view pages 1–10 and a panel from page 12 give first 12 and last 10.
    if (first > last) {
        _failure = QObject::tr("None of the chosen pages is in the document.");
        return false;
    }

    // The pages reach the queue or the chosen file only once all are drawn.
    PrintSpool spool;
    if (const QString refused = spool.begin(printer); !refused.isEmpty()) {
        _failure = refused;
        return false;
    }
    // Begun with the first page that has something to print: a painter begun
    // on a printer starts a sheet.
    QPainter painter;
    const double deviceUnitsPerPoint = printer.resolution() / kPointsPerInch;
    // Set false only when newPage fails; this is reported later as a printer error.
    bool pagesStarted = true;
    for (int page = first; page <= last; ++page) {
        // Checked before each page; returning here leaves `_failure` empty, so a cancel is not a
        // failure.
        if (cancelled && *cancelled) {
            // Closes the spool file, which then goes with the spool.
            if (painter.isActive())
                painter.end();
            return false;
        }
        // Atomic, because the view may read it while drawing on the job's thread.
        _currentPage = page;
        if (progress)
            progress(page - first, last - first + 1);
        const Rect rect = _view->rectForPage(page);
        // An empty rect gives no sheet, and neither the painter nor newPage is touched for it.
        if (rect.isEmpty())
            continue;
        // The first non-empty page begins the painter, which starts the first sheet; each later
        // page asks for a new sheet.
        if (!painter.isActive()) {
            if (!painter.begin(&printer)) {
                _failure = QObject::tr("The printer could not be started.");
                return false;
            }
        } else if (!printer.newPage()) {
            pagesStarted = false;
            break;
        }
        // Saving and restoring keeps each page's transform from carrying into the next page.
        painter.save();
        // The area starts at the margins: a 36 pt left margin at 600 dpi is 300 device units. It
        // is as large as the page rect.
        const QRectF area(double(_printInfo.leftMargin()) * deviceUnitsPerPoint,
                          double(_printInfo.topMargin()) * deviceUnitsPerPoint,
                          double(rect.width()) * deviceUnitsPerPoint,
                          double(rect.height()) * deviceUnitsPerPoint);
        GraphicsContext context(painter, rect.size, DestinationKind::Printer, _view->isFlipped(),
                                area);
        AffineTransform toRect;
        // Moves the rect's corner to the origin: a rect at (0, 792) is drawn from (0, 0) of the
        // area.
        toRect.translateXByYBy(-rect.minX(), -rect.minY());
        context.concat(toRect);
        _view->displayRectInContext(rect, context);
        painter.restore();
    }
    // Nothing to print: no job, and nothing failed.
    if (!painter.isActive())
        return !(cancelled && *cancelled);
    // Ending the painter closes the spooled pages; it must come before the printer's state is
    // read.
    const bool ended = painter.end();
    if (!pagesStarted || !ended || printer.printerState() == QPrinter::Error ||
        printer.printerState() == QPrinter::Aborted) {
        _failure = QObject::tr("The printer reported an error.");
        return false;
    }
    // A stop that came with the last page still prints nothing.
    if (cancelled && *cancelled)
        return false;
    // Only now do the pages leave the spool, so a failure above delivers nothing.
    if (const QString undelivered = spool.deliver(printer); !undelivered.isEmpty()) {
        _failure = undelivered;
        return false;
    }
    return true;
}

void PrintOperation::reportFailure() {
    // Shows nothing without a reason or with the alert switched off; a run for a window shows it
    // as a sheet on that window.
    if (_failure.isEmpty() || !_showsFailureAlert)
        return;
    ModalAlert::Request alert(QObject::tr("The document could not be printed."), _failure);
    alert.style = ModalAlert::Style::Critical;
    if (_panelWindow)
        ModalAlert::beginSheet(_panelWindow, alert, [](int) {});
    else
        ModalAlert::run(alert);
}

void PrintOperation::endRun(bool printed, const std::function<void(PrintOperation&, bool)>& done) {
    if (!printed)
        reportFailure();
    // Cleared before `done` runs, so the callback sees the operation as not running.
    _running = false;
    if (done)
        done(*this, printed);
}

void PrintOperation::runOperationModalForWindow(QWidget* window,
                                                std::function<void(PrintOperation&, bool)> done) {
    _running = true;
    _panelWindow = window;
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    // Deferred through the event loop so this call returns at once; the alive copy guards against
    // destruction meanwhile.
    QTimer::singleShot(0, context, [this, alive = _alive, done = std::move(done)]() mutable {
        if (!*alive)
            return;
        preparePrinterLater(
            [this, alive, done = std::move(done)](std::shared_ptr<QPrinter> printer) mutable {
                if (!*alive)
                    return;
                if (!printer) {
                    endRun(false, done);
                    return;
                }
                // Without permission for another thread, the pages are drawn right here on the
                // main thread.
                if (!_canSpawnSeparateThread) {
                    bool printed = false;
                    {
                        const RunningScope running(this);
                        printed = printPages(*printer);
                        _currentPage = 0;
                    }
                    endRun(printed, done);
                    return;
                }
                auto* job = new PagesJob(*this, std::move(printer));
                // `_job` is a QPointer, so it goes null by itself once the job is deleted.
                _job = job;
                // The end runs on the main thread once the pages are drawn, even when
                // the window went away meanwhile.
                QObject::connect(job, &Job::finished, QCoreApplication::instance(),
                                 [this, alive, job, done = std::move(done)] {
                                     // This connection lives on the application object, so it
                                     // still fires when the window is gone; only the flag stops
                                     // it.
                                     if (!*alive)
                                         return;
                                     _job = nullptr;
                                     endRun(job->printed(), done);
                                 });
                // With no starter, the job deletes itself when it finishes; a starter that refuses
                // it leaves the job to be deleted here, with a reason set.
                if (!_jobStarter) {
                    QObject::connect(job, &Job::finished, job, &QObject::deleteLater);
                    job->start();
                } else if (!_jobStarter(job)) {
                    _job = nullptr;
                    delete job;
                    _failure = QObject::tr("Other work of the document is running.");
                    endRun(false, done);
                }
            });
    });
}
