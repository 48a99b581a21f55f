/*
 * Tests PrintOperation, which gets a View's page range, makes each page current, asks the view for
 * that page's rectangle and draws it into a printer context. Output goes to a PDF path or to
 * whatever a print panel chose. PagedView records what it was asked, on which thread and in which
 * context, and draws one coloured bar per page whose height encodes the page number. pdfPages
 * rasterises the PDF with pdftoppm, so the output is checked apart from Qt. Panels and alerts are
 * answered by swappable responders, and asynchronous runs are awaited until their completion
 * handler fires.
 */
#include "platform/printing/PrintOperation.h"
#include "platform/documents/View.h"
#include "platform/foundation/Job.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ModalAlert.h"
#include "support/ImageReadBack.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// Latin-1 suffices for the ASCII names and paths used in these tests.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// A view of three pages: each page draws a bar in its own colour, at a
// height that gives the page's number.
class PagedView : public View {
public:
    // 612 by 792 points is a letter page at 72 points per inch, so one page covers the view's
    // bounds and each page rasterised at 72 dpi is 612x792 pixels.
    PagedView() { resize(612, 792); }

    // Reports pages 1 to pageCount; setting `knows` false makes the operation treat the view as
    // having no page range.
    bool knowsPageRange(PageRange& range) override {
        range = PageRange{1, pageCount};
        return knows;
    }
    // Records the page asked for and, beside it, what the running operation calls its current page
    // (-1 if none is running), so tests can compare the two lists.
    Rect rectForPage(int page) override {
        asked.append(page);
        const PrintOperation* operation = PrintOperation::currentOperation();
        currentPages.append(operation ? operation->currentPage() : -1);
        return View::rectForPage(page);
    }

    int pageCount = 3;
    bool knows = true;
    // Each list grows by one entry per call to rectForPage or drawRect, in call order.
    QList<int> asked;
    QList<int> currentPages;
    QList<View*> focusViews;
    QList<QThread*> threads;
    QList<bool> printerContexts;
    // Told of each page as it is drawn, on the drawing thread.
    std::function<void(int page)> drawing;

protected:
    // drawRect only gets a rectangle, so the page comes from the last rectForPage call (page 1
    // before any). It records the focus view, the thread and whether the context is a printer,
    // then whites out the rect and draws the bar.
    void drawRect(const Rect& rect) override {
        if (drawing)
            drawing(currentPages.isEmpty() ? 1 : currentPages.last());
        focusViews.append(View::focusView());
        threads.append(QThread::currentThread());
        GraphicsContext* context = GraphicsContext::currentContext();
        printerContexts.append(context->destinationKind() == DestinationKind::Printer);
        const int page = currentPages.isEmpty() ? 1 : currentPages.last();
        static const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        context->setFillColor(Qt::white);
        context->rectFill(rect);
        // Red, green and blue for pages 1, 2 and 3, repeating every three pages.
        context->setFillColor(colours[(page - 1) % 3]);
        // A bar 100 points high, its bottom at 100 points times the page number.
        context->rectFill(Rect(100, 100.0f * float(page), 412, 100));
    }
};

// Zero margins let the view's bounds fill the page, so the bar's point coordinates map one to one
// onto rasterised pixels.
PrintInfo letterWithoutMargins() {
    PrintInfo info;
    info.setLeftMargin(0);
    info.setRightMargin(0);
    info.setTopMargin(0);
    info.setBottomMargin(0);
    return info;
}

// The PDF's pages as pictures at 72 dpi, read by poppler, not by Qt.
QList<QImage> pdfPages(const QString& pdf, const QTemporaryDir& folder) {
    // A missing tool fails the test instead of crashing, and returns no pages, so the page-count
    // checks fail as well.
    const QString tool = QStandardPaths::findExecutable(str("pdftoppm"));
    EXPECT_FALSE(tool.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    if (tool.isEmpty())
        return {};
    const QString prefix = folder.filePath(str("page"));
    // pdftoppm writes one PNG per page, named from the prefix and page number; -r 72 gives one
    // pixel per point.
    const ToolRun run = runTool(tool, {str("-r"), str("72"), str("-png"), pdf, prefix});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QList<QImage> pages;
    // Name order is taken as page order.
    QStringList files = QDir(folder.path()).entryList({str("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& file : std::as_const(files))
        pages.append(QImage(folder.filePath(file)));
    return pages;
}

// A tolerance of 40 per channel absorbs antialiasing and colour conversion; for example, (250, 10,
// 5) counts as red.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

TEST(PrintOperationTest, PrintsTheViewsPagesToPDFOnTheCallingThread) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("out.pdf"));
    PagedView view;
    PrintOperation operation(&view, letterWithoutMargins());
    operation.setPDFOutputPath(pdf);
    // currentOperation() is set only while a run is going: it is null before and after, and
    // currentPage() is 0 afterwards.
    EXPECT_EQ(PrintOperation::currentOperation(), nullptr);
    ASSERT_TRUE(operation.runOperation());
    EXPECT_EQ(PrintOperation::currentOperation(), nullptr);
    EXPECT_EQ(operation.currentPage(), 0);

    // A synchronous run asks for pages 1 to 3 in order and draws each with the view as focus view,
    // in a printer context, on the test's own thread.
    EXPECT_EQ(view.asked, (QList<int>{1, 2, 3}));
    EXPECT_EQ(view.currentPages, (QList<int>{1, 2, 3}));
    EXPECT_EQ(view.focusViews, (QList<View*>{&view, &view, &view}));
    EXPECT_EQ(view.printerContexts, (QList<bool>{true, true, true}));
    for (QThread* thread : std::as_const(view.threads))
        EXPECT_EQ(thread, QThread::currentThread());

    const QList<QImage> pages = pdfPages(pdf, folder);
    ASSERT_EQ(pages.size(), 3);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const QImage& page = pages[i];
        ASSERT_EQ(page.size(), QSize(612, 792));
        // The bar's middle, 150 points above the bottom times the page number.
        const int row = 792 - (100 * (i + 1) + 50);
        EXPECT_TRUE(near(page.pixelColor(300, row), colours[i]))
            << page.pixelColor(300, row).name().toStdString();
        // x = 50 lies left of the bar, which starts at x = 100.
        EXPECT_TRUE(near(page.pixelColor(50, row), Qt::white));
        // Nothing of another page's bar.
        const int otherRow = 792 - (100 * ((i + 1) % 3 + 1) + 50);
        EXPECT_TRUE(near(page.pixelColor(300, otherRow), Qt::white));
    }
}

TEST(PrintOperationTest, AViewWithoutPagesPrintsItsBoundsOnce) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("one.pdf"));
    PagedView view;
    // With no known range, only page 1 is asked for, and the view's bounds come out as one PDF
    // page.
    view.knows = false;
    PrintOperation operation(&view, letterWithoutMargins());
    operation.setPDFOutputPath(pdf);
    ASSERT_TRUE(operation.runOperation());
    EXPECT_EQ(view.asked, QList<int>{1});
    EXPECT_EQ(pdfPages(pdf, folder).size(), 1);
}

TEST(PrintOperationTest, ThePanelChoosesThePagesOrCancels) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("panel.pdf"));
    PagedView view;
    PrintOperation operation(&view, letterWithoutMargins());
    int panels = 0;
    PrintOperation::PanelResponder previous =
        PrintOperation::setPanelResponder([&](PrintOperation& shown, QPrinter& printer) {
            EXPECT_EQ(&shown, &operation);
            ++panels;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 3);
            return true;
        });
    EXPECT_TRUE(operation.runOperation());
    EXPECT_EQ(panels, 1);
    // Only the chosen range is asked for and printed, which is two pages.
    EXPECT_EQ(view.asked, (QList<int>{2, 3}));
    EXPECT_EQ(pdfPages(pdf, folder).size(), 2);

    // Cancelled: no page is asked for.
    view.asked.clear();
    // A responder that returns false refuses the panel, so runOperation returns false.
    PrintOperation::setPanelResponder([](PrintOperation&, QPrinter&) { return false; });
    EXPECT_FALSE(operation.runOperation());
    EXPECT_TRUE(view.asked.isEmpty());
    // Without the panel nothing asks.
    operation.setShowsPrintPanel(false);
    operation.setPDFOutputPath(folder.filePath(str("quiet.pdf")));
    EXPECT_TRUE(operation.runOperation());
    EXPECT_EQ(view.asked, (QList<int>{1, 2, 3}));
    // The setter is static, so the earlier responder is put back for the other tests.
    PrintOperation::setPanelResponder(std::move(previous));
}

TEST(PrintOperationTest, RunningForAWindowEndsThroughTheEventLoop) {
    QTemporaryDir folder;
    PagedView view;
    PrintOperation operation(&view, letterWithoutMargins());
    operation.setPDFOutputPath(folder.filePath(str("sheet.pdf")));
    int ended = 0;
    bool result = false;
    // runOperationModalForWindow returns before anything is drawn, as the checks right after it
    // show. The handler is called later, and the test waits for it with ASSERT_EQ_EVENTUALLY.
    operation.runOperationModalForWindow(&view, [&](PrintOperation& done, bool printed) {
        EXPECT_EQ(&done, &operation);
        ++ended;
        result = printed;
    });
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(view.asked.isEmpty());
    ASSERT_EQ_EVENTUALLY(ended, 1);
    EXPECT_TRUE(result);
    EXPECT_EQ(view.asked.size(), 3);
}

TEST(PrintOperationTest, ThePanelShowsTheAccessoryAsAnOptionTabThroughTheDialogSeam) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("tab.pdf"));
    PagedView view;
    QWidget accessory;
    auto* option = new QCheckBox(str("Option"), &accessory);
    PrintOperation operation(&view, letterWithoutMargins());
    // The accessory is placed in the panel while it is shown, then must be reparented back to
    // `accessory`.
    operation.setAccessoryView(&accessory);
    // The photo style selects the short panel checked below: no page range, no print to file, and
    // colour mode.
    operation.setJobStyleHint(PrintOperation::JobStyle::Photo);
    int shown = 0;
    // The dialog responder is handed the QDialog, and its int return is used as the dialog's
    // result; a dialog of any other type is rejected.
    ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
        auto* panel = qobject_cast<QPrintDialog*>(&dialog);
        EXPECT_TRUE(panel);
        if (!panel)
            return int(QDialog::Rejected);
        ++shown;
        // The accessory is inside the panel, where the user works it.
        EXPECT_EQ(option->window(), panel->window());
        // Clicking inside the panel checks that the user's change survives the accessory's return
        // to its owner.
        option->click();
        // The photo job's short panel.
        EXPECT_FALSE(panel->testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_FALSE(panel->testOption(QAbstractPrintDialog::PrintToFile));
        EXPECT_EQ(panel->printer()->colorMode(), QPrinter::Color);
        // This operation has no PDF path of its own, so the panel's printer decides where the
        // pages go.
        panel->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(operation.runOperation());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(option->isChecked());
    // Given back to its owner.
    EXPECT_EQ(option->parentWidget(), &accessory);
    EXPECT_EQ(accessory.parentWidget(), nullptr);
    EXPECT_EQ(pdfPages(pdf, folder).size(), 3);
}

TEST(PrintOperationTest, ASeparateThreadDrawsThePagesAndTheEndComesOnTheMainThread) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("worker.pdf"));
    PagedView view;
    PrintOperation operation(&view, letterWithoutMargins());
    operation.setPDFOutputPath(pdf);
    // With a separate thread allowed, the run is still going when runOperationModalForWindow
    // returns. Pages are drawn off the main thread, while the handler runs on the main thread.
    operation.setCanSpawnSeparateThread(true);
    int ended = 0;
    QThread* endThread = nullptr;
    operation.runOperationModalForWindow(&view, [&](PrintOperation&, bool printed) {
        ++ended;
        endThread = QThread::currentThread();
        EXPECT_TRUE(printed);
    });
    EXPECT_TRUE(operation.isRunning());
    ASSERT_EQ_EVENTUALLY(ended, 1);
    EXPECT_FALSE(operation.isRunning());
    EXPECT_EQ(endThread, QThread::currentThread());
    ASSERT_EQ(view.threads.size(), 3);
    for (QThread* thread : std::as_const(view.threads))
        EXPECT_NE(thread, QThread::currentThread());
    // The drawing thread still sees the current page advance 1, 2, 3.
    EXPECT_EQ(view.currentPages, (QList<int>{1, 2, 3}));
    EXPECT_EQ(pdfPages(pdf, folder).size(), 3);
}

// Unless the caller reports the failure itself: then only the reason is kept.
TEST(PrintOperationTest, AFailureIsShownAndACancelIsNot) {
    // Covers all four combinations of threading and failure alerts, then a cancel. A failure
    // always ends with printed false and a reason, with an alert only when shown. A cancel gives
    // neither an alert nor a reason.
    QTemporaryDir folder;
    PagedView view;
    QStringList alerts;
    // Collects each alert's title and answers with the default button, so no alert waits for a
    // user.
    ModalAlert::ScopedResponder responder([&](const ModalAlert::Request& request) {
        alerts << request.title;
        return int(ModalAlert::DefaultReturn);
    });
    for (bool threaded : {false, true})
        for (bool shown : {true, false}) {
            SCOPED_TRACE(testing::Message() << "threaded " << threaded << " shown " << shown);
            alerts.clear();
            PrintOperation operation(&view, letterWithoutMargins());
            // A file in a folder that does not exist: the printer cannot begin.
            operation.setPDFOutputPath(folder.filePath(str("missing/out.pdf")));
            operation.setCanSpawnSeparateThread(threaded);
            operation.setShowsFailureAlert(shown);
            int ended = 0;
            bool result = true;
            // With no window, the run still ends through the handler.
            operation.runOperationModalForWindow(nullptr, [&](PrintOperation&, bool printed) {
                ++ended;
                result = printed;
            });
            ASSERT_EQ_EVENTUALLY(ended, 1);
            EXPECT_FALSE(result);
            EXPECT_EQ(alerts.size(), shown ? 1 : 0);
            EXPECT_FALSE(operation.failureReason().isEmpty());
        }
    alerts.clear();
    PrintOperation cancelled(&view, letterWithoutMargins());
    // Rejecting the print dialog is a cancel, not a failure.
    ModalAlert::ScopedDialogResponder no([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(cancelled.runOperation());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(cancelled.failureReason().isEmpty());
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits of the file, or 0 when stat fails.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The pages reach the chosen file only once all are drawn: a run stopped part
// way leaves the file as it was and nothing beside it; a finished run
// replaces it whole and keeps its rights; a new file gets the rights a new
// file gets in its folder.
TEST(PrintOperationTest, TheChosenFileChangesOnlyOnceEveryPageIsDrawn) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("kept.pdf"));
    {
        QFile earlier(pdf);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier print");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0640), 0);
    PagedView view;
    // Runs one threaded print to `path`, cancelling its Job when drawing reaches page stopAtPage;
    // 0 never matches, so that run completes. Returns what the handler reported, or true if the
    // handler never came, which fails the stopped run's check.
    const auto run = [&](const QString& path, int stopAtPage) {
        PrintOperation operation(&view, letterWithoutMargins());
        operation.setPDFOutputPath(path);
        operation.setCanSpawnSeparateThread(true);
        Job* running = nullptr;
        // The starter is handed the Job doing the work. It keeps the Job so drawing can cancel it,
        // deletes it once finished, and starts it; returning true reports that it started.
        operation.setJobStarter([&running](Job* job) {
            running = job;
            QObject::connect(job, &Job::finished, job, &QObject::deleteLater);
            job->start();
            return true;
        });
        // Called on the drawing thread as each page begins, so stopping at page 2 cancels after
        // page 1 was drawn.
        view.drawing = [&running, stopAtPage](int page) {
            if (page == stopAtPage)
                running->cancel();
        };
        std::optional<bool> printed;
        operation.runOperationModalForWindow(nullptr,
                                             [&](PrintOperation&, bool done) { printed = done; });
        EXPECT_TRUE(waitFor([&] { return printed.has_value(); }));
        view.drawing = nullptr;
        return printed.value_or(true);
    };

    // Stopped at page 2: the earlier contents stay, and no other file, hidden or not, is left in
    // the folder.
    EXPECT_FALSE(run(pdf, 2));
    EXPECT_EQ(readAll(pdf), QByteArray("an earlier print"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{str("kept.pdf")});

    // A complete run writes all three pages over the old contents yet keeps the 0640 mode set
    // above.
    EXPECT_TRUE(run(pdf, 0));
    QTemporaryDir pages;
    EXPECT_EQ(pdfPages(pdf, pages).size(), 3);
    EXPECT_EQ(modeOf(pdf), mode_t(0640));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{str("kept.pdf")});

    // umask can only be read by setting it, so it is set to 0 and restored straight away.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString fresh = folder.filePath(str("fresh.pdf"));
    EXPECT_TRUE(run(fresh, 0));
    // A new file gets 0666 less the umask; for example, 0644 under a umask of 022.
    EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask));
}

} // namespace
