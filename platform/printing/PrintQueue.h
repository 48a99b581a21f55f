#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

class QPrinter;

// The system's print queues (CUPS), reached from here alone. The library is
// loaded the first time a job is handed over rather than with the
// application: it brings libraries of its own (TLS, Kerberos, service
// discovery) that start-up need not map.
namespace PrintQueue {

// A job option: its name and value as the queue reads them.
using Option = std::pair<QByteArray, QByteArray>;

// What the printer was set to, as the queue's job options: paper, copies and
// collation, sides, orientation, then the options chosen in the print panel
// (pages per sheet, page set, banners, the printer's own). Qt's printer hands
// its queue the same when it submits what it drew.
LUMISK_PLATFORM_EXPORT QList<Option> jobOptions(const QPrinter& printer);

// Hands the finished PDF at `path` to the queue of `printer` as one job with
// the printer's job options, titled with its document name. Empty when the
// queue took the job; otherwise why not.
LUMISK_PLATFORM_EXPORT QString submitFile(const QPrinter& printer, const QString& path);

} // namespace PrintQueue
