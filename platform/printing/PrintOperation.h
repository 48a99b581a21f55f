#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/printing/PrintInfo.h"

#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class Job;
class QPrinter;
class QWidget;
class View;

// Prints a view through Qt's printer: the view reports its pages
// (knowsPageRange, rectForPage) and draws each into the printer with its
// drawRect, at 72 points to the inch from the top-left corner inside the
// margins. The panel always runs on the main thread; the pages are drawn on
// the calling thread, or, for a run for a window that may spawn a separate
// thread, as a job on the job's thread while the main loop goes on. Whichever
// thread draws, currentOperation() answers the operation there meanwhile.
//
// A run for a window shows the panel as a sheet on the window and returns at
// once; nothing in it runs the event loop from inside itself. A job's cancel
// stops the pages between two of them.
//
// Output goes to the printer chosen in the print panel, or, with a PDF path
// set, to that file without a panel: how tests print. Either gets the pages
// only once all are drawn (PrintSpool): a cancelled or failed run sends no
// job to the queue and leaves the chosen file as it was. A page whose rect
// is empty gives no sheet, and a run none of whose pages gives one sends no
// job and succeeds. Any other run succeeds only when the painter began and
// ended on the printer with no printer error and the pages were delivered; a
// failure (not a cancel) is shown to the user in an alert, unless the caller
// reports it itself (failureReason).
class LUMISK_PLATFORM_EXPORT PrintOperation {
public:
    // Answers the print panel instead of the user: true to print, with the
    // printer set up as wanted. Tests install one.
    using PanelResponder = std::function<bool(PrintOperation&, QPrinter&)>;

    // The kind of job the panel is for. A photo job, on this system, asks the
    // printer for colour and shows a short panel: the printer, its properties
    // and copies with the accessory, without page ranges, selection,
    // collation or printing to a file.
    enum class JobStyle { Default, Photo };

    // The view must outlive the operation. An operation destroyed while its
    // worker draws waits for it, and its end callback is then never called.
    PrintOperation(View* view, const PrintInfo& printInfo);
    ~PrintOperation();
    PrintOperation(const PrintOperation&) = delete;
    PrintOperation& operator=(const PrintOperation&) = delete;

    // The operation running on this thread, or null.
    static PrintOperation* currentOperation();

    View* view() const { return _view; }
    const PrintInfo& printInfo() const { return _printInfo; }
    bool showsPrintPanel() const { return _showsPrintPanel; }
    void setShowsPrintPanel(bool shows) { _showsPrintPanel = shows; }
    // Whether the run shows its panels; the print panel is the only one here.
    bool showsPanels() const { return _showsPrintPanel; }
    void setShowsPanels(bool shows) { _showsPrintPanel = shows; }
    // Off: a failed run shows no alert; the caller tells whoever asked.
    bool showsFailureAlert() const { return _showsFailureAlert; }
    void setShowsFailureAlert(bool shows) { _showsFailureAlert = shows; }
    // Why the last run failed: empty after a cancel or a success.
    const QString& failureReason() const { return _failure; }
    JobStyle jobStyleHint() const { return _jobStyle; }
    void setJobStyleHint(JobStyle style) { _jobStyle = style; }
    // Lets runOperationModalForWindow draw the pages on a worker thread. The
    // view and everything it draws from must then be safe to use there and
    // left alone by the main thread until the end callback.
    bool canSpawnSeparateThread() const { return _canSpawnSeparateThread; }
    void setCanSpawnSeparateThread(bool flag) { _canSpawnSeparateThread = flag; }
    // From the start of a run until its end callback has been called.
    bool isRunning() const { return _running; }
    // Shown in the print panel as a page of options (an option tab); not owned.
    QWidget* accessoryView() const { return _accessoryView; }
    void setAccessoryView(QWidget* view) { _accessoryView = view; }
    // The job's title, as the print queue shows it; without one set, the
    // display name of the document of the window the run is for.
    QString jobTitle() const;
    void setJobTitle(const QString& title) { _jobTitle = title; }
    const QString& pdfOutputPath() const { return _pdfPath; }
    void setPDFOutputPath(const QString& path) { _pdfPath = path; }

    // The page being printed, counted from 1; 0 outside the page loop.
    int currentPage() const { return _currentPage; }

    // False when the panel was cancelled or the printing failed.
    bool runOperation();
    // Runs the operation from the event loop, its panel a sheet on the
    // window, and then hands its result to done on the main thread. The
    // operation must live until then.
    void runOperationModalForWindow(QWidget* window,
                                    std::function<void(PrintOperation&, bool)> done);
    // Where a run for a window that may spawn a separate thread hands its
    // pages' job (a document's startJob, which may refuse it while another
    // runs); without one the operation starts the job itself.
    void setJobStarter(std::function<bool(Job*)> starter) { _jobStarter = std::move(starter); }

    // Installs a responder (an empty one restores the panel) and answers the
    // one it replaces.
    static PanelResponder setPanelResponder(PanelResponder responder);

private:
    class PagesJob;
    // Makes the printer and runs the panel; null when nothing is to print.
    std::unique_ptr<QPrinter> preparePrinter();
    bool runPanel(QPrinter& printer);
    // The printer set up for the page set-up; the panel's choices go over it.
    std::unique_ptr<QPrinter> makePrinter() const;
    void keepPageSetUp(QPrinter& printer) const;
    // The same as preparePrinter, with the panel as a sheet: `ready` gets the
    // printer later, null when nothing is to print.
    void preparePrinterLater(std::function<void(std::shared_ptr<QPrinter>)> ready);
    // Stops between pages, without a failure, once `cancelled` is set; tells
    // `progress` how many of how many pages are done before each page.
    bool printPages(QPrinter& printer, const std::atomic<bool>* cancelled = nullptr,
                    const std::function<void(int done, int total)>& progress = {});
    void endRun(bool printed, const std::function<void(PrintOperation&, bool)>& done);
    // Tells the user why printing failed: an alert, or a sheet on the window
    // of a run for a window.
    void reportFailure();

    View* _view;
    PrintInfo _printInfo;
    bool _showsPrintPanel = true;
    bool _showsFailureAlert = true;
    JobStyle _jobStyle = JobStyle::Default;
    bool _canSpawnSeparateThread = false;
    bool _running = false;
    QPointer<QWidget> _accessoryView;
    // The window a run for a window shows its panel on.
    QPointer<QWidget> _panelWindow;
    QString _pdfPath;
    QString _jobTitle;
    // Written by the drawing thread, read by the view it draws.
    std::atomic<int> _currentPage = 0;
    // Why the last run failed: empty after a cancel or a success.
    QString _failure;
    std::function<bool(Job*)> _jobStarter;
    QPointer<Job> _job;
    // Cleared when the operation goes, for an end that is already queued.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
