/*
 * Hands a finished file to a CUPS queue as one print job, with libcups loaded at run time on first
 * use. jobOptions turns the printer's paper, copies, duplex, orientation and the print panel's
 * choices into name/value pairs. submitFile takes the shared library table, reduces the printer
 * name to its queue, points cups_option_t entries into those pairs and calls cupsPrintFile. If
 * loading fails, every later submission reports it.
 */
#include "platform/printing/PrintQueue.h"

#include <QFile>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <cups/cups.h>
#include <dlfcn.h>
#include <mutex>

namespace {

// The library's run-time name: the soname the development package links against.
constexpr char kCupsLibraryName[] = "libcups.so.2";

// Where Qt's print panel keeps the job options it chose (name, value, name,
// value, ...) in the printer's print engine: Qt's own key for them.
constexpr auto kPanelOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

struct CupsLibrary {
    // Null when libcups cannot be loaded.
    static const CupsLibrary* shared();

    int (*printFile)(const char* queue, const char* file, const char* title, int optionCount,
                     cups_option_t* options);
    const char* (*lastErrorString)();
};

// Casts the dlsym result to the pointer's type; it returns false, with the pointer left null, when
// the symbol is absent.
template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CupsLibrary* CupsLibrary::shared() {
    // With function-local statics and call_once, the load runs once even when threads call at the
    // same time, and a failed load is not retried. The handle is never closed, so the pointers
    // stay valid.
    static CupsLibrary cups;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen(kCupsLibraryName, RTLD_NOW | RTLD_LOCAL);
        // The && chain stops at the first failure, so loaded is true only when both symbols
        // resolved.
        loaded = library && resolve(library, "cupsPrintFile", cups.printFile) &&
                 resolve(library, "cupsLastErrorString", cups.lastErrorString);
    });
    return loaded ? &cups : nullptr;
}

QByteArray sidesOption(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation) {
    switch (duplex) {
    case QPrinter::DuplexNone:
        return "one-sided";
    case QPrinter::DuplexAuto:
        // Automatic duplex follows the page: portrait gives long-edge, landscape gives short-edge.
        return orientation == QPageLayout::Portrait ? "two-sided-long-edge"
                                                    : "two-sided-short-edge";
    case QPrinter::DuplexLongSide:
        return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
        return "two-sided-short-edge";
    }
    return "one-sided";
}

} // namespace

namespace PrintQueue {

QList<Option> jobOptions(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    QList<Option> options;
    options.append(Option{"media", layout.pageSize().key().toLocal8Bit()});
    const int copies = printer.copyCount();
    // A single copy adds neither copies nor Collate; three collated copies add copies=3 and
    // Collate=True.
    if (copies > 1) {
        options.append(Option{"copies", QByteArray::number(copies)});
        if (printer.collateCopies())
            options.append(Option{"Collate", "True"});
    }
    options.append(Option{"sides", sidesOption(printer.duplex(), layout.orientation())});
    if (layout.orientation() == QPageLayout::Landscape)
        options.append(Option{"landscape", ""});
    const QStringList chosen = printer.printEngine()->property(kPanelOptionsKey).toStringList();
    // The panel's list is flat (name, value, ...). Stepping by two while i + 1 < size drops an
    // unpaired last name, so five entries give two options; a missing property gives none.
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.append(Option{chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit()});
    return options;
}

QString submitFile(const QPrinter& printer, const QString& path) {
    const CupsLibrary* cups = CupsLibrary::shared();
    if (!cups)
        return QObject::tr("The print system (%1) could not be loaded.")
            .arg(QString::fromLatin1(kCupsLibraryName));
    // A printer's instance ("queue/instance") only chose the options: the job
    // goes to its queue.
    const QString queue = printer.printerName().section(u'/', 0, 0);
    // An instance name such as "Office/duplex" yields "Office"; an empty printer name stops here.
    if (queue.isEmpty())
        return QObject::tr("No printer is chosen.");
    QList<Option> options = jobOptions(printer);
    QList<cups_option_t> list;
    list.reserve(options.size());
    // Taken by reference: the cups_option_t fields point into the QByteArrays held by options,
    // which must stay alive until printFile returns.
    for (Option& option : options)
        list.append(cups_option_t{option.first.data(), option.second.data()});
    // The toLocal8Bit temporaries live to the end of this statement, long enough for the call; an
    // empty option list passes a null array.
    const int job =
        cups->printFile(queue.toLocal8Bit().constData(), QFile::encodeName(path).constData(),
                        printer.docName().toLocal8Bit().constData(), int(list.size()),
                        list.isEmpty() ? nullptr : list.data());
    if (job > 0)
        return {};
    return QObject::tr("The print queue \"%1\" did not take the job: %2")
        .arg(queue, QString::fromLocal8Bit(cups->lastErrorString()));
}

} // namespace PrintQueue
