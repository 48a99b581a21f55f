/*
 * Tests for URLResourceRetriever, run against a LocalHttpServer that the fixture fills with two
 * PNGs and that each test gives further replies: redirects, failures, hangs, stalls, bodies
 * without a length. The synchronous fetches return a decoded Image or raw bytes, and a null result
 * means refusal or failure. The asynchronous fetch reports through RecordingDelegate, which
 * records each delivery's bytes, tag and thread, and whether another thread had the same result
 * earlier. Limits must be set with setLimits before the fetch they should govern. shutdown holds
 * deliveries back until the retriever is destroyed.
 */
#include "shell/URLResourceRetriever.h"
#include "catalog/Importer.h"
#include "platform/foundation/URLImageRetrievalDelegate.h"
#include "support/HostilePictures.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/RetrieverHost.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Encodes a solid-colour ARGB32 image as PNG in memory. Tests compare delivered bytes with a
// second call, so the same size and colour must encode to the same bytes.
QByteArray pngBytes(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Status stays at the Reply default, which the tests treat as success, and the content type marks
// the body as a picture.
LocalHttpServer::Reply imageReply(const QByteArray& body) {
    LocalHttpServer::Reply reply;
    reply.contentType = "image/png";
    reply.body = body;
    return reply;
}

// The location may be relative ("/hop2") or absolute (server.url(...)); the redirect test uses
// both.
LocalHttpServer::Reply redirectTo(const QByteArray& location) {
    LocalHttpServer::Reply reply;
    reply.status = 302;
    reply.location = location;
    return reply;
}

// One call seen by RecordingDelegate, kept whole so tests can check tag, bytes and thread after
// the fact.
struct Delivery {
    QByteArray data;
    int32_t tag = 0;
    // Computed by comparing the calling thread with the application's thread.
    bool onMainThread = false;
    // The same bytes and tag had come early, on another thread.
    bool arrivedBefore = false;
};

// imageArrivedDataTag may run on a worker thread, so its list is guarded by _arrivalsLock.
// deliveries is appended without the lock; tests read it from the main thread, where
// imageRetrievedDataTag is expected to run.
class RecordingDelegate : public URLImageRetrievalDelegate {
public:
    // Marks a delivery as arrivedBefore only if an equal tag and equal bytes were recorded off the
    // main thread. The isNull check is needed because QByteArray == treats a null array and an
    // empty one as equal, so a failed fetch's null could otherwise match an empty body.
    void imageRetrievedDataTag(const QByteArray& data, int32_t tag) override {
        bool arrivedBefore = false;
        {
            // The lock covers only the scan; deliveries is pushed after it is released.
            std::lock_guard lock(_arrivalsLock);
            arrivedBefore = std::any_of(_arrivals.begin(), _arrivals.end(), [&](const Delivery& d) {
                return d.tag == tag && d.data == data && d.data.isNull() == data.isNull() &&
                       !d.onMainThread;
            });
        }
        deliveries.push_back(
            {data, tag, QThread::currentThread() == qApp->thread(), arrivedBefore});
    }
    // Records every early arrival with its thread, so imageRetrievedDataTag can later match
    // against it.
    void imageArrivedDataTag(const QByteArray& data, int32_t tag) override {
        std::lock_guard lock(_arrivalsLock);
        // Aggregate initialisation leaves arrivedBefore false; this flag is meaningful only for
        // deliveries.
        _arrivals.push_back({data, tag, QThread::currentThread() == qApp->thread()});
    }
    std::vector<Delivery> deliveries;

private:
    std::mutex _arrivalsLock;
    std::vector<Delivery> _arrivals;
};

// server is declared before retriever, so retriever is destroyed first and any fetch still running
// ends before the server goes away.
class URLResourceRetrieverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        // Shared by most tests: red.png is 30 x 20 and blue.png is 5 x 7, sizes the tests check
        // after decoding.
        server.setReply("/red.png", imageReply(pngBytes(30, 20, Qt::red)));
        server.setReply("/blue.png", imageReply(pngBytes(5, 7, Qt::blue)));
    }
    // server.url returns bytes; they are read as Latin-1 into a QUrl.
    QUrl url(const QByteArray& path) { return QUrl(QString::fromLatin1(server.url(path))); }

    LocalHttpServer server;
    URLResourceRetriever retriever;
};

} // namespace

TEST_F(URLResourceRetrieverTest, SynchronousFetchDecodesTheImage) {
    const Image image = retriever.synchronousImageFetch(url("/red.png"));
    ASSERT_FALSE(image.isNull());
    // Both size measures must agree at 30 x 20 for this image.
    EXPECT_EQ(image.pixelSize(), QSize(30, 20));
    EXPECT_EQ(image.size(), (Size{30, 20}));
    EXPECT_EQ(image.pixels().pixelColor(3, 3), QColor(Qt::red));
}

// Separates three outcomes: the body, an empty but non-null array for a zero-length body, and null
// for a path with no reply. A hanging reply must then fail within the lowered timeout.
TEST_F(URLResourceRetrieverTest, BlockingReadGivesTheBytesWithinTheTimeLimit) {
    const QByteArray body = "not necessarily a picture";
    LocalHttpServer::Reply text;
    text.contentType = "text/plain";
    text.body = body;
    server.setReply("/text", text);
    // A Reply left at its defaults serves an empty body that still counts as success.
    LocalHttpServer::Reply empty;
    server.setReply("/empty", empty);
    LocalHttpServer::Reply silent;
    silent.hang = true;
    server.setReply("/silent", silent);

    EXPECT_EQ(retriever.synchronousDataFetch(url("/text")), body);
    const QByteArray none = retriever.synchronousDataFetch(url("/empty"));
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(retriever.synchronousDataFetch(url("/missing")).isNull());

    URLResourceRetriever::Limits limits = retriever.limits();
    // With a one-second timeout the hang ends long before the 10,000 ms bound checked below.
    limits.timeoutSeconds = 1;
    retriever.setLimits(limits);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(retriever.synchronousDataFetch(url("/silent")).isNull());
    EXPECT_LT(clock.elapsed(), 10000);
}

// /hop1 reaches blue.png in two redirects, within the limit. /loop never ends, so its request
// count is the first request plus one per followed redirect; with maxRedirects at 10 the server
// would see 11.
TEST_F(URLResourceRetrieverTest, FollowsRedirectsWithinTheLimit) {
    server.setReply("/hop1", redirectTo("/hop2"));
    server.setReply("/hop2", redirectTo(server.url("/blue.png")));
    server.setReply("/loop", redirectTo("/loop"));

    const Image image = retriever.synchronousImageFetch(url("/hop1"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelSize(), QSize(5, 7));

    EXPECT_TRUE(retriever.synchronousImageFetch(url("/loop")).isNull());
    EXPECT_EQ(server.requestCount("/loop"), retriever.limits().maxRedirects + 1);
}

// Each address must give no image: a 404 for an unknown path, a body that is not a picture, a
// valid PNG under status 500, a redirect to a file: address, a refused connection, an unsupported
// scheme and an empty URL.
TEST_F(URLResourceRetrieverTest, FailuresGiveNoImage) {
    LocalHttpServer::Reply text;
    text.contentType = "text/plain";
    text.body = "not a picture";
    server.setReply("/text", text);
    LocalHttpServer::Reply serverError = imageReply(pngBytes(4, 4, Qt::red));
    serverError.status = 500;
    server.setReply("/error", serverError);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The redirect target uses the file scheme, which must not be followed out of HTTP.
    server.setReply("/tofile", redirectTo("file://" + dir.path().toUtf8() + "/x.png"));

    for (const QUrl& u : {url("/missing"), url("/text"), url("/error"), url("/tofile"),
                          QUrl(QStringLiteral("http://127.0.0.1:1/none.png")),
                          QUrl(QStringLiteral("gopher://127.0.0.1/x")), QUrl()}) {
        SCOPED_TRACE(u.toString().toStdString());
        EXPECT_TRUE(retriever.synchronousImageFetch(u).isNull());
    }
}

// A real PNG on disk, the endless /dev/zero and an ftp address are all refused by both synchronous
// calls. The 5,000 ms bound shows /dev/zero is never read.
TEST_F(URLResourceRetrieverTest, OnlyWebAddressesAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("local.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(9, 3, Qt::green));
    file.close();
    for (const QUrl& address : {QUrl::fromLocalFile(path), QUrl(QStringLiteral("file:///dev/zero")),
                                QUrl(QStringLiteral("ftp://127.0.0.1/red.png"))}) {
        SCOPED_TRACE(address.toString().toStdString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(retriever.synchronousImageFetch(address).isNull());
        EXPECT_TRUE(retriever.synchronousDataFetch(address).isNull());
        EXPECT_LT(clock.elapsed(), 5000);
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    retriever.asynchronousImageFetchDataTagCompletionDelegate(
        QUrl(QStringLiteral("file:///dev/zero")), 4, delegate);
    // The asynchronous path refuses it too, but still delivers once, with null data.
    ASSERT_TRUE(waitFor([&] { return !delegate->deliveries.empty(); }));
    EXPECT_TRUE(delegate->deliveries[0].data.isNull());
}

TEST_F(URLResourceRetrieverTest, ABodyGrowsInABufferNeverLargerThanThePhotoLimit) {
    // A photo is tens of megabytes at most.
    EXPECT_LE(URLResourceRetriever::Limits().maxBytes, 64 * 1024 * 1024);
    // 3,000,007 bytes is not a power of two, so a buffer that grew by doubling would end with a
    // capacity above it.
    URLResourceRetriever::Limits limits = retriever.limits();
    limits.maxBytes = 3 * 1000 * 1000 + 7;
    retriever.setLimits(limits);
    LocalHttpServer::Reply exact = imageReply(QByteArray(qsizetype(limits.maxBytes), 'p'));
    // Without a length the retriever cannot size the buffer in advance, so it must grow it toward
    // the limit.
    exact.omitLength = true;
    server.setReply("/exact", exact);
    const QByteArray body = retriever.synchronousDataFetch(url("/exact"));
    EXPECT_EQ(body.size(), limits.maxBytes);
    EXPECT_LE(body.capacity(), limits.maxBytes);
    // The counter of buffered bytes returns to zero once the fetch has returned.
    EXPECT_EQ(retriever.bytesInFlight(), 0);
}

// Each fetch may hold 1,000,000 bytes and all fetches together 1,500,000. The stalled fetch holds
// 800,000, so /large would bring the total to 1,600,000 and is refused, while /small brings it to
// 900,000 and succeeds.
TEST_F(URLResourceRetrieverTest, FetchesRunningAtOnceHoldNoMoreThanTheirShare) {
    URLResourceRetriever::Limits limits = retriever.limits();
    limits.maxBytes = 1000 * 1000;
    limits.maxBytesInFlight = 1500 * 1000;
    retriever.setLimits(limits);
    // Sends most of its body, then nothing more for as long as the test runs.
    LocalHttpServer::Reply stalled = imageReply(QByteArray(900 * 1000, 's'));
    stalled.omitLength = true;
    stalled.stallAfterBytes = 800 * 1000;
    server.setReply("/stalled", stalled);
    server.setReply("/large", imageReply(QByteArray(800 * 1000, 'l')));
    server.setReply("/small", imageReply(QByteArray(100 * 1000, 's')));

    auto delegate = std::make_shared<RecordingDelegate>();
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/stalled"), 1, delegate);
    // Waits until the stalled fetch's first 800,000 bytes are counted, so the later fetches see
    // that share taken.
    ASSERT_TRUE(waitFor([&] { return retriever.bytesInFlight() >= 800 * 1000; }));
    EXPECT_LE(retriever.bytesInFlight(), limits.maxBytes);
    EXPECT_TRUE(retriever.synchronousDataFetch(url("/large")).isNull());
    EXPECT_EQ(retriever.synchronousDataFetch(url("/small")).size(), 100 * 1000);
    EXPECT_LE(retriever.bytesInFlight(), limits.maxBytes);
    // The stalled fetch never completes while the test runs, so nothing reaches the delegate.
    EXPECT_TRUE(delegate->deliveries.empty());
}

// The limit is inclusive: one byte short of the body refuses it, and exactly its size accepts it,
// whether or not the reply announces its length.
TEST_F(URLResourceRetrieverTest, SizeLimitIsKeptWithAndWithoutALength) {
    const QByteArray big = pngBytes(200, 200, Qt::red);
    server.setReply("/big", imageReply(big));
    LocalHttpServer::Reply unannounced = imageReply(big);
    unannounced.omitLength = true;
    server.setReply("/big-unannounced", unannounced);

    URLResourceRetriever::Limits limits = retriever.limits();
    limits.maxBytes = big.size() - 1;
    retriever.setLimits(limits);
    EXPECT_TRUE(retriever.synchronousImageFetch(url("/big")).isNull());
    EXPECT_TRUE(retriever.synchronousImageFetch(url("/big-unannounced")).isNull());

    limits.maxBytes = big.size();
    retriever.setLimits(limits);
    EXPECT_FALSE(retriever.synchronousImageFetch(url("/big")).isNull());
    EXPECT_FALSE(retriever.synchronousImageFetch(url("/big-unannounced")).isNull());
}

TEST_F(URLResourceRetrieverTest, ASilentServerTimesOut) {
    LocalHttpServer::Reply silent;
    silent.hang = true;
    server.setReply("/silent", silent);
    URLResourceRetriever::Limits limits = retriever.limits();
    limits.timeoutSeconds = 1;
    retriever.setLimits(limits);
    EXPECT_TRUE(retriever.synchronousImageFetch(url("/silent")).isNull());
}

// Tags 7, -3 and 1 << 30 (1,073,741,824) show that negative and large int32 tags come back
// unchanged. Three requests give three deliveries, one failing.
TEST_F(URLResourceRetrieverTest, AsynchronousResultsArriveOnTheMainThreadWithTheirTags) {
    auto delegate = std::make_shared<RecordingDelegate>();
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 7, delegate);
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/missing"), -3, delegate);
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/blue.png"), 1 << 30, delegate);
    // Nothing is delivered until the main thread's event loop turns.
    EXPECT_TRUE(delegate->deliveries.empty());
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == 3; }));

    std::map<int32_t, Delivery> byTag;
    for (const Delivery& d : delegate->deliveries) {
        EXPECT_TRUE(d.onMainThread);
        // Whoever waits elsewhere had them as soon as the fetch ended.
        EXPECT_TRUE(d.arrivedBefore) << d.tag;
        byTag[d.tag] = d;
    }
    ASSERT_EQ(byTag.size(), 3u);
    // The delegate gets the bytes as served.
    EXPECT_EQ(byTag[7].data, pngBytes(30, 20, Qt::red));
    // /missing has no reply, so its delivery carries null data.
    EXPECT_TRUE(byTag[-3].data.isNull());
    EXPECT_EQ(byTag[1 << 30].data, pngBytes(5, 7, Qt::blue));
}

// After the scope only the retriever holds the delegate. The wait ends on delivery or on release,
// and the retriever must drop the delegate once it has delivered.
TEST_F(URLResourceRetrieverTest, DelegateIsKeptAliveUntilDelivery) {
    std::weak_ptr<RecordingDelegate> watch;
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        watch = delegate;
        retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 1, delegate);
    }
    ASSERT_TRUE(waitFor([&] {
        auto d = watch.lock();
        return !d || !d->deliveries.empty();
    }));
    EXPECT_EVENTUALLY(watch.expired());
}

// The retriever is destroyed while the server hangs. Destruction must end the fetch and still
// deliver a null result with tag 5.
TEST_F(URLResourceRetrieverTest, DestroyingTheRetrieverCancelsRunningFetches) {
    LocalHttpServer::Reply silent;
    silent.hang = true;
    server.setReply("/silent", silent);
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        URLResourceRetriever own;
        own.asynchronousImageFetchDataTagCompletionDelegate(url("/silent"), 5, delegate);
        // Waiting for the request ensures the fetch is really running when the retriever is
        // destroyed.
        ASSERT_TRUE(waitFor([&] { return server.requestCount("/silent") == 1; }));
    } // would wait out the two-minute timeout if the fetch were not cancelled
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == 1; }));
    EXPECT_EQ(delegate->deliveries[0].tag, 5);
    EXPECT_TRUE(delegate->deliveries[0].data.isNull());
}

namespace {

// Turns the event loop for as many intervals of the delivery timer: what a
// running timer would have delivered has come by then.
void passTicks(int ticks) {
    QDeadlineTimer deadline(ticks * URLResourceRetriever::kCompletionIntervalMs + 300);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// A request is keyed by address, tag and delegate together. The second identical call joins the
// first fetch, so four calls make three requests: delegate is told for tags 4 and 5, and other
// once.
TEST_F(URLResourceRetrieverTest, EqualRequestsShareOneFetchUntilItIsDelivered) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto other = std::make_shared<RecordingDelegate>();
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 4, delegate);
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 4, delegate);
    // Another tag, or another delegate, is a request of its own.
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 5, delegate);
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 4, other);
    // Everything asked for has been told once nothing is left to deliver.
    ASSERT_EQ_EVENTUALLY(retriever.backlog(), URLResourceRetriever::Backlog{});
    // Flushes any delivery still queued, so the counts below are final.
    drainEvents();
    ASSERT_EQ(delegate->deliveries.size(), 2u);
    std::vector<int32_t> tags{delegate->deliveries[0].tag, delegate->deliveries[1].tag};
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(other->deliveries.size(), 1u);
    // Four calls, but only three fetches reached the server.
    EXPECT_EQ(server.requestCount("/red.png"), 3);

    // Once delivered, the same request fetches anew.
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 4, delegate);
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == 3; }));
    EXPECT_EQ(delegate->deliveries[2].tag, 4);
    EXPECT_EQ(delegate->deliveries[2].data, pngBytes(30, 20, Qt::red));
    // The repeated request, made after delivery, went to the server again as a fourth request.
    EXPECT_EQ(server.requestCount("/red.png"), 4);
}

// shutdown stops the delivery timer, so the finished fetch's data waits, seen as backlog {0, 1}.
// Asking again for the same request then neither changes the backlog nor fetches again, and
// destruction delivers once.
TEST_F(URLResourceRetrieverTest, AnUndeliveredRequestIsDroppedWhileItsDataWaits) {
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        // Without the delivery timer the data waits until the retriever goes.
        URLResourceRetriever own;
        own.shutdown();
        own.asynchronousImageFetchDataTagCompletionDelegate(url("/blue.png"), 1, delegate);
        ASSERT_EQ_EVENTUALLY(own.backlog(), (URLResourceRetriever::Backlog{0, 1}));
        own.asynchronousImageFetchDataTagCompletionDelegate(url("/blue.png"), 1, delegate);
        EXPECT_EQ(own.backlog(), (URLResourceRetriever::Backlog{0, 1}));
    }
    ASSERT_EQ_EVENTUALLY(delegate->deliveries.size(), 1u);
    drainEvents();
    EXPECT_EQ(delegate->deliveries.size(), 1u);
    EXPECT_EQ(server.requestCount("/blue.png"), 1);
}

// A 404 with a PNG body, a path without a reply and an empty body all deliver null data with their
// own tags, on the main thread. Unlike synchronousDataFetch, an empty body gives null here.
TEST_F(URLResourceRetrieverTest, FailedAndEmptyFetchesDeliverNoDataWithTheirTags) {
    LocalHttpServer::Reply empty;
    server.setReply("/empty", empty);
    LocalHttpServer::Reply gone = imageReply(pngBytes(4, 4, Qt::red));
    gone.status = 404;
    server.setReply("/gone.png", gone);
    auto delegate = std::make_shared<RecordingDelegate>();
    const struct {
        const char* path;
        int32_t tag;
    } cases[] = {{"/gone.png", 404}, {"/missing.png", 11}, {"/empty", 12}};
    for (const auto& c : cases)
        retriever.asynchronousImageFetchDataTagCompletionDelegate(url(c.path), c.tag, delegate);
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == std::size(cases); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto found = std::find_if(delegate->deliveries.begin(), delegate->deliveries.end(),
                                        [&](const Delivery& d) { return d.tag == c.tag; });
        ASSERT_NE(found, delegate->deliveries.end());
        EXPECT_TRUE(found->data.isNull());
        EXPECT_TRUE(found->onMainThread);
    }
}

// With delays of 900 ms and 450 ms and red.png served at once, fetches finish in the order tag 2,
// 3, 1. Deliveries must follow that order, not the order of the requests.
TEST_F(URLResourceRetrieverTest, DeliveriesComeInTheOrderTheFetchesCompleted) {
    for (const auto& [path, delay] : {std::pair{"/slow.png", 900}, std::pair{"/middle.png", 450}}) {
        LocalHttpServer::Reply reply = imageReply(pngBytes(2, 2, Qt::green));
        reply.delayMs = delay;
        server.setReply(path, reply);
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/slow.png"), 1, delegate);
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 2, delegate);
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/middle.png"), 3, delegate);
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == 3; }));
    std::vector<int32_t> tags;
    for (const Delivery& d : delegate->deliveries) {
        tags.push_back(d.tag);
        EXPECT_TRUE(d.onMainThread);
    }
    EXPECT_EQ(tags, (std::vector<int32_t>{2, 3, 1}));
}

// The delegate asks again from inside its first delivery (deliveries.size() is 1 after recording).
// This shows a request may be made while delivering, and that the delivered request no longer
// joins anything, so the server sees two requests.
TEST_F(URLResourceRetrieverTest, ADelegateMayAskAgainWhileItIsTold) {
    struct Repeating : RecordingDelegate {
        void imageRetrievedDataTag(const QByteArray& data, int32_t tag) override {
            RecordingDelegate::imageRetrievedDataTag(data, tag);
            if (deliveries.size() == 1)
                retriever->asynchronousImageFetchDataTagCompletionDelegate(url, tag, self.lock());
        }
        URLResourceRetriever* retriever = nullptr;
        QUrl url;
        // Weak, because a shared_ptr to itself would keep the delegate alive forever.
        std::weak_ptr<Repeating> self;
    };
    auto delegate = std::make_shared<Repeating>();
    delegate->retriever = &retriever;
    delegate->url = url("/red.png");
    delegate->self = delegate;
    retriever.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 6, delegate);
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == 2; }));
    EXPECT_EQ(server.requestCount("/red.png"), 2);
}

// After shutdown the fetch finishes, but two timer intervals pass with nothing delivered.
// Destruction then hands over the served bytes with tag 8.
TEST_F(URLResourceRetrieverTest, AfterShutdownFetchesAreDeliveredOnlyWhenTheRetrieverGoes) {
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        URLResourceRetriever own;
        own.shutdown();
        own.asynchronousImageFetchDataTagCompletionDelegate(url("/red.png"), 8, delegate);
        ASSERT_EQ_EVENTUALLY(own.backlog(), (URLResourceRetriever::Backlog{0, 1}));
        passTicks(2);
        EXPECT_TRUE(delegate->deliveries.empty());
    }
    ASSERT_TRUE(waitFor([&] { return delegate->deliveries.size() == 1; }));
    EXPECT_EQ(delegate->deliveries[0].tag, 8);
    EXPECT_EQ(delegate->deliveries[0].data, pngBytes(30, 20, Qt::red));
}

namespace {

// A 7,900 x 7,900 PNG of a gradient, written by hand row by row: 238 MB as
// 32-bit pixels, more than Qt's readers allocate unless told otherwise.
QByteArray largePng() {
    // Each row is one filter byte plus 3 bytes per pixel, 23,701 bytes, so the raw rows take
    // 23,701 x 7,900 = 187,237,900 bytes.
    constexpr int side = 7900;
    constexpr qsizetype rowBytes = 1 + side * 3;
    QByteArray rows(rowBytes * side, Qt::Uninitialized);
    // Each row filtered by the pixel to its left, as encoders do, so that the
    // file stays within what an address may send.
    for (int y = 0; y < side; ++y) {
        char* row = rows.data() + y * rowBytes;
        *row++ = '\1';
        // Reset each row, so each row's first pixel is stored as its own value.
        uchar left[3] = {0, 0, 0};
        for (int x = 0; x < side; ++x) {
            // At x = 3,950 the first channel is 3,950 x 255 / 7,900 = 127. The third channel keeps
            // the low 8 bits of x + y.
            const uchar pixel[3] = {uchar(x * 255 / side), uchar(y * 255 / side),
                                    uchar((x + y) & 255)};
            for (int c = 0; c < 3; ++c) {
                *row++ = char(uchar(pixel[c] - left[c]));
                // The difference is taken through uchar, so it wraps modulo 256 as the filter
                // expects.
                left[c] = pixel[c];
            }
        }
    }
    // Width and height, each written big-endian, followed by the remaining header fields.
    const QByteArray header = HostilePictures::bigEndian32(side) +
                              HostilePictures::bigEndian32(side) + QByteArray("\x08\x02\0\0\0", 5);
    // qCompress puts a four-byte length before its zlib stream; mid(4) drops it so the chunk holds
    // only the stream. Level 1 keeps compression quick.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + HostilePictures::pngChunk("IHDR", header) +
           HostilePictures::pngChunk("IDAT", qCompress(rows, 1).mid(4)) +
           HostilePictures::pngChunk("IEND", {});
}

// A 40-megapixel JPEG of a photo's grain.
QByteArray largeJpeg() {
    // 7,300 x 5,480 is 40,004,000 pixels, 160,016,000 bytes as RGB32, above the 128 MiB checked
    // after fetching.
    QImage photo(7300, 5480, QImage::Format_RGB32);
    quint32 seed = 3;
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // A fixed seed gives the same grain every run; seed >> 26 puts the third channel in 0
            // to 63.
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(x * 255 / photo.width(), y * 255 / photo.height(), int(seed >> 26));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace

// A large honest picture reads the same whichever way it came: from a file,
// from an address, and from bytes; each of its reads is held to the one
// ceiling of the picture reader, not to Qt's own smaller limit. One picture a
// case: each is a quarter of a gigabyte of pixels read three times over.
struct LargePicture {
    // Names the test instance.
    const char* label;
    // File name in the temporary directory and, after a slash, the served path.
    const char* name;
    QByteArray (*make)();
};

// Makes gtest print the file name instead of the struct's raw bytes.
void PrintTo(const LargePicture& picture, std::ostream* out) {
    *out << picture.name;
}

class URLResourceRetrieverLargePictureTest : public URLResourceRetrieverTest,
                                             public ::testing::WithParamInterface<LargePicture> {};

// The same bytes are fetched by address, decoded from memory and imported from a file. Each result
// is compared as RGB32, so all three reads must give identical pixels.
TEST_P(URLResourceRetrieverLargePictureTest, ReadsTheSameFromAFileAnAddressAndItsBytes) {
    TestHost host;
    QTemporaryDir dir;
    const char* name = GetParam().name;
    const QByteArray bytes = GetParam().make();
    // A body at or above maxBytes would be refused before decoding.
    ASSERT_LT(bytes.size(), retriever.limits().maxBytes);
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    server.setReply(QByteArray("/") + name, imageReply(bytes));

    const QImage fetched = retriever.synchronousImageFetch(url(QByteArray("/") + name))
                               .pixels()
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(fetched.isNull());
    // 128 << 20 is 134,217,728 bytes, so only a picture this large passes, confirming the case is
    // a large one.
    EXPECT_GT(qint64(fetched.sizeInBytes()), qint64(128) << 20);
    {
        const Image fromBytes = Image::fromFileData(bytes);
        EXPECT_TRUE(fromBytes.toQImage(QImage::Format_RGB32) == fetched);
    }
    const std::unique_ptr<Importer> importer = Importer::initWithFile(path);
    ASSERT_TRUE(importer);
    EXPECT_TRUE(importer->getImageWithSize(kZeroSize).toQImage(QImage::Format_RGB32) == fetched);
}

// Instances are named by label, ending in Png and Jpeg.
INSTANTIATE_TEST_SUITE_P(, URLResourceRetrieverLargePictureTest,
                         ::testing::Values(LargePicture{"Png", "large.png", &largePng},
                                           LargePicture{"Jpeg", "large.jpg", &largeJpeg}),
                         [](const auto& info) { return std::string(info.param.label); });

// Pictures whose headers claim gigabytes in a few bytes are refused at an
// address as in a file, naming the address.
TEST_F(URLResourceRetrieverTest, PicturesClaimingGigabytesAreRefusedNamingTheAddress) {
    // Each hostile picture must be refused while memory grows by less than 64 << 20 = 67,108,864
    // bytes. The log must carry the address, then ": picture not decoded: ", then the picture's
    // reason.
    for (const HostilePictures::Picture& hostile : HostilePictures::all()) {
        SCOPED_TRACE(hostile.name);
        const QByteArray path = QByteArray("/") + hostile.name;
        server.setReply(path, imageReply(hostile.bytes));
        // Both are made anew each round, so each picture's log and memory peak are measured alone.
        LogCapture log;
        const OddFiles::PeakMemory peak;
        EXPECT_TRUE(retriever.synchronousImageFetch(url(path)).isNull());
        EXPECT_LT(peak.growth(), qint64(64) << 20);
        EXPECT_TRUE(
            log.contains(url(path).toDisplayString() + QStringLiteral(": picture not decoded: ")))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(hostile.reason)));
    }
}
