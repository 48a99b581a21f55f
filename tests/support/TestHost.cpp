/*
 * Installs itself as the current host services for as long as it lives and puts back the one it
 * found when it goes, so hosts made inside one another unwind in reverse order. Preferences live
 * in the public settings hash, keyed by index. Image fetches fail at once, but their completion is
 * queued to the main thread.
 */
#include "support/TestHost.h"

#include "platform/foundation/URLImageRetrievalDelegate.h"
#include "platform/graphics/BezierPath.h"

#include <QCoreApplication>
#include <QDir>

// The host current at construction is kept so that the destructor can reinstall it, whether that
// is another test host or none.
TestHost::TestHost() : _previous(HostServices::current()) {
    HostServices::install(this);
}

TestHost::~TestHost() {
    HostServices::install(_previous);
}

// An index never set gives a default QVariant, so the reads return 0, false or an empty string.
int TestHost::preferencesIntFor(int index) {
    return settings.value(index).toInt();
}
void TestHost::setPreferencesIntFor(int value, int index) {
    settings[index] = value;
}
bool TestHost::preferencesBOOLFor(int index) {
    return settings.value(index).toBool();
}
void TestHost::setPreferencesBOOLFor(bool value, int index) {
    settings[index] = value;
}
QString TestHost::preferencesStringFor(int index) {
    return settings.value(index).toString();
}
void TestHost::setPreferencesStringFor(const QString& value, int index) {
    settings[index] = value;
}

// An unset index gives an invalid QSizeF from the QVariant, which is passed on to Size as it is.
Size TestHost::preferencesNSSizeFor(int index) {
    return Size::fromQSizeF(settings.value(index).toSizeF());
}

void TestHost::setPreferencesNSSizeFor(Size value, int index) {
    settings[index] = value.toQSizeF();
}

// Only code 1 has a path (masksPath, empty until a test sets it); every other code answers empty.
QString TestHost::accessPath(int code) {
    return code == 1 ? masksPath : QString();
}

// Made on each call; mkpath succeeds when the folder already exists.
QString TestHost::tempFolder() {
    const QString path = QDir::tempPath() + QStringLiteral("/Vyx");
    QDir().mkpath(path);
    return path;
}

QString TestHost::fileSizeString(int64_t bytes) {
    return QString::number(bytes);
}

const BezierPath* TestHost::handlePath(int style) {
    if (style < 0 || style > 2)
        return nullptr;
    // Built on first use and kept until the host is destroyed, so every call for a style returns
    // the same pointer.
    std::unique_ptr<BezierPath>& slot = _handlePaths[size_t(style)];
    if (!slot) {
        slot = std::make_unique<BezierPath>(makeSelectionHandlePath(style));
    }
    return slot.get();
}

QByteArray TestHost::synchronousDataFetch(const QUrl&) {
    return QByteArray();
}

void TestHost::asynchronousImageFetchDataTagCompletionDelegate(
    const QUrl&, int32_t tag, std::shared_ptr<URLImageRetrievalDelegate> delegate) {
    if (!delegate)
        return;
    // The arrival is reported before this method returns, while the retrieval waits for the event
    // loop: a test sees it only after processing events.
    delegate->imageArrivedDataTag(QByteArray(), tag);
    // The lambda holds the shared delegate, so it lives until the queued call has run. Queuing
    // needs an application instance.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [delegate = std::move(delegate), tag] {
            delegate->imageRetrievedDataTag(QByteArray(), tag);
        },
        Qt::QueuedConnection);
}
