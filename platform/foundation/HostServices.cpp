/*
 * Holds the one HostServices of the process in an atomic pointer. install sets it and current
 * reads it, possibly null; host() requires it and raises an internal-inconsistency exception when
 * none is installed. A host being destroyed clears the pointer only if it is still the installed
 * one. Also makes shared cursors, selection-handle paths and a scope that runs the host's wait
 * monitor while it lives.
 */
#include "platform/foundation/HostServices.h"

#include "platform/foundation/Exception.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BezierPath.h"

#include <atomic>

namespace {
std::atomic<HostServices*> gHost{nullptr};
}

HostServices::~HostServices() {
    HostServices* self = this;
    // The compare-exchange leaves a host installed later in place.
    gHost.compare_exchange_strong(self, nullptr);
}

// Kept for the process's life: a cursor must not outlive the application's
// cleanup when destroyed at exit.
const QCursor& HostServices::openHandCursor() {
    static const QCursor* cursor = new QCursor(Qt::OpenHandCursor);
    return *cursor;
}

const QCursor& HostServices::zoomArrowsCursor() {
    static const QCursor* cursor = new QCursor(Qt::SizeVerCursor);
    return *cursor;
}

const QCursor& HostServices::crossArrowsCursor() {
    static const QCursor* cursor = new QCursor(Qt::SizeAllCursor);
    return *cursor;
}

HostServices* HostServices::current() {
    return gHost.load();
}

void HostServices::install(HostServices* host) {
    gHost.store(host);
}

HostServices& host() {
    HostServices* h = gHost.load();
    if (!h)
        Exception::raise(QString::fromLatin1(kInternalInconsistencyException),
                         QStringLiteral("no host services installed"));
    return *h;
}

BezierPath makeSelectionHandlePath(int style) {
    // Style 1 is this square, which runs from -3 to 4, turned 45 degrees about the origin; style 2
    // is the square with a 2-point line. Any other style is a circle in it.
    const Rect square(-3, -3, 7, 7);
    if (style == 1) {
        BezierPath path = BezierPath::bezierPathWithRect(square);
        AffineTransform rotation;
        rotation.rotateByDegrees(45);
        path.transformUsingAffineTransform(rotation);
        return path;
    }
    if (style == 2) {
        BezierPath path = BezierPath::bezierPathWithRect(square);
        path.setLineWidth(2);
        return path;
    }
    return BezierPath::bezierPathWithOvalInRect(square);
}

// Resumes the wait monitor here and suspends it in the destructor. With no host installed, both do
// nothing.
WaitMonitorScope::WaitMonitorScope() {
    if (HostServices* host = HostServices::current())
        host->resumeWaitMonitor();
}

WaitMonitorScope::~WaitMonitorScope() {
    if (HostServices* host = HostServices::current())
        host->suspendWaitMonitor();
}
