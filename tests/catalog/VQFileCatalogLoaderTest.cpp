// The background thumbnail loader and the image cache's eviction.
#include "CatalogFixture.h"

#include "platform/foundation/Job.h"
#include "platform/foundation/Resources.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/RetrieverHost.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Completion notices arrive on the loader thread.
class LoadedRecorder {
public:
    explicit LoadedRecorder(const VQFileCatalog* catalog) {
        NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(kVQFileCatalogThumbnailLoadCompletNofity), catalog,
            [this](const Notification& n) {
                std::lock_guard lock(mutex);
                indices.push_back(n.userInfo().value(QString::fromLatin1(kVQIndexKey)).toInt());
            });
    }
    ~LoadedRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }
    // A deep copy: nothing shared with the list the loader thread appends to.
    QList<int> seen() {
        std::lock_guard lock(mutex);
        return QList<int>(indices.cbegin(), indices.cend());
    }

private:
    std::mutex mutex;
    std::vector<int> indices;
};

QByteArray pngBytes(int width, int height) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    quadrantImage(width, height).save(&buffer, "PNG");
    return data;
}

} // namespace

class VQFileCatalogLoaderTest : public CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        testHost.physicalMemoryMB = 2048;
        catalog().setUsesDeferedLoader(true);
    }
    VQFileCatalogEntry& record(int index) { return *catalog().entryAtIndex(index); }
    bool imageLoaded(int index) {
        return catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, index).toBool();
    }
    bool has(int index, const char* name) {
        return catalog().entryAtIndex(index)->contains(QString::fromLatin1(name));
    }
    // Held by the test, it keeps the loader from decoding.
    std::recursive_mutex& iconLock() { return catalog()._iconLock; }
    // Held by the test, it keeps the loader from storing what it made.
    std::recursive_mutex& entryLock() { return catalog()._theLock; }
    bool loaded(int index) {
        std::lock_guard lock(catalog()._theLock);
        return !has(index, kEntryThumbnailQueueKey);
    }
    QSize thumbnailPixels(int index) {
        std::lock_guard lock(catalog()._theLock);
        return record(index).value(entryKey<kEntryThumbnailKey>()).value<Image>().pixelSize();
    }
};

TEST(ImageCacheBudgetTest, IsAQuarterOfTheMemoryWithAFloor) {
    EXPECT_EQ(imageCacheBudgetKiB(512), 131072);
    EXPECT_EQ(imageCacheBudgetKiB(64), 32768);
    EXPECT_EQ(imageCacheBudgetKiB(0), 32768);
    EXPECT_EQ(imageCacheBudgetKiB(8192), 2097152);
}

TEST_F(VQFileCatalogLoaderTest, EvictionDropsTheOldestImagesOnlyUntilWithinBudget) {
    testHost.physicalMemoryMB = 64;
    addPhotos(10);
    const QDateTime start = QDateTime::currentDateTime();
    const Image big(solidImage(1000, 1000, Qt::gray));
    // Entry 9 stays uncached; the oldest access is entry 4's.
    const int order[] = {4, 0, 7, 1, 8, 2, 5, 3, 6};
    for (int step = 0; step < 9; ++step) {
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrImage, order[step],
                                                 QVariant::fromValue(big));
        record(order[step]).insert(entryKey<kEntryImageAccessKey>(), start.addSecs(step));
    }
    catalog().cleanCachedEntries();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(imageLoaded(i), i != 4) << i;
    EXPECT_FALSE(has(4, kEntryImageAccessKey));
    // 8 x 3906 KiB = 31248 KiB fit: a second pass drops nothing.
    catalog().cleanCachedEntries();
    EXPECT_EQ(catalog().getAllIndices().size(), 10);
    int cached = 0;
    for (int i = 0; i < 10; ++i)
        cached += imageLoaded(i);
    EXPECT_EQ(cached, 8);

    // With 512 MB the same images all stay.
    testHost.physicalMemoryMB = 512;
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrImage, 4, QVariant::fromValue(big));
    catalog().cleanCachedEntries();
    EXPECT_TRUE(imageLoaded(4));
}

TEST_F(VQFileCatalogLoaderTest, APictureOverTheBudgetIsEvictedWithoutBeingAsked) {
    testHost.physicalMemoryMB = 1;
    addPhotos(1);
    // 6000 x 1500 x 4 bytes is 35156 KiB: over the 32768 KiB floor on its own.
    catalog().setFileAttributeAtIndexToValue(
        kCatalogAttrImage, 0, QVariant::fromValue(Image(solidImage(6000, 1500, Qt::gray))));
    ASSERT_TRUE(imageLoaded(0));
    EXPECT_EVENTUALLY(!imageLoaded(0));
}

namespace {

// Timer events delivered in the application, by the class of the object they
// reach. Not those of the application's own services, children of the
// application object (the photo library's watch), nor Qt's pixmap cache: they
// answer to files and pictures that other tests of the program left, not to
// the catalog.
class TimerEvents : public QObject {
public:
    TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer || watched->parent() == QCoreApplication::instance())
            return false;
        const QString name = QString::fromLatin1(watched->metaObject()->className());
        if (name != QLatin1String("QPMCache"))
            seen.append(name);
        return false;
    }
};

} // namespace

TEST_F(VQFileCatalogLoaderTest, WithNothingToLoadTheLoaderSleepsAndNoTimerFires) {
    addPhotos(3);
    for (int i = 0; i < 3; ++i)
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, i);
    ASSERT_EVENTUALLY(loaded(0) && loaded(1) && loaded(2) && catalog().deferedLoaderAsleep());
    // A picture kept and its eviction pass over, as when a photo was shown.
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isNull());
    drainEvents();

    const uint64_t passes = catalog().deferedLoaderPasses();
    const qint64 visits = catalog().entryVisits();
    TimerEvents timers;
    QDeadlineTimer second(1200);
    while (!second.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(second.remainingTime()));
    EXPECT_EQ(catalog().deferedLoaderPasses(), passes);
    EXPECT_EQ(catalog().entryVisits(), visits);
    EXPECT_TRUE(timers.seen.isEmpty()) << timers.seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(catalog().deferedLoaderAsleep());

    // Work wakes it: a turned photo's thumbnail is made anew.
    LoadedRecorder recorder(&catalog());
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 1, 90.0f);
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 1);
    ASSERT_EVENTUALLY(recorder.seen() == QList<int>{1});
    EXPECT_EQ(thumbnailPixels(1), QSize(30, 40));
}

TEST_F(VQFileCatalogLoaderTest, MaxScreenResolutionIsFittedInto800By800) {
    const struct {
        Size given, stored;
    } cases[] = {{{1600, 1200}, {800, 600}},
                 {{640, 480}, {640, 480}},
                 {{800, 800}, {800, 800}},
                 {{1000, 4000}, {200, 800}}};
    for (const auto& c : cases) {
        catalog().setMaxScreenResolution(c.given);
        EXPECT_EQ(catalog().maxScreenResolution(), c.stored) << c.given.width;
    }
}

TEST_F(VQFileCatalogLoaderTest, AQuarterTurnAsksForTheExchangedSize) {
    const QString path = photo(QStringLiteral("wide.png"), 400, 300);
    const Image turned = catalog().getThumbnailImageFromPathWithRotationWithLock(path, 90, true);
    EXPECT_EQ(turned.pixelSize(), QSize(54, 72));
    const Image straight = catalog().getThumbnailImageFromPathWithRotationWithLock(path, 0, false);
    EXPECT_EQ(straight.pixelSize(), QSize(72, 54));
}

TEST_F(VQFileCatalogLoaderTest, FiftyQueuedEntriesGetThumbnailsInIndexOrder) {
    addPhotos(50);
    LoadedRecorder recorder(&catalog());
    {
        // Queue all before the loader may decode, so the order is the loader's own.
        std::lock_guard hold(iconLock());
        const Image page(Resources::applicationImageNamed(QStringLiteral("CatalogDocument")));
        ASSERT_FALSE(page.isNull());
        for (int i = 0; i < 50; ++i) {
            const Image placeholder =
                catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, i).value<Image>();
            EXPECT_EQ(placeholder, page) << i;
        }
        EXPECT_TRUE(catalog().deferedLoaderOn());
    }
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() >= 50; }));
    QList<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.append(i);
    EXPECT_EQ(recorder.seen(), expected);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(loaded(i));
        EXPECT_EQ(thumbnailPixels(i), QSize(40, 30)) << i;
        EXPECT_FALSE(has(i, kEntryBadKey));
    }
}

TEST_F(VQFileCatalogLoaderTest, AnUnreadableFileEndsBad) {
    addPhotos(1);
    const QString path = catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a picture at all");
    file.close();
    LoadedRecorder recorder(&catalog());
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() == 1; }));
    EXPECT_TRUE(has(0, kEntryBadKey));
    EXPECT_TRUE(loaded(0));
    // Never read before, and untouched: the next request refuses it.
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).isValid());
    EXPECT_EQ(catalog().fileCount(), 0);
}

// A photo read once whose file is then cut short stays: the loader marks it,
// and its cell shows the warning picture.
TEST_F(VQFileCatalogLoaderTest, APhotoReadOnceWhoseFileIsCutShowsTheWarningAndStays) {
    addPhotos(1);
    LoadedRecorder recorder(&catalog());
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() == 1; }));
    ASSERT_EQ(thumbnailPixels(0), QSize(40, 30));
    QFile file(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() == 2; }));
    EXPECT_TRUE(has(0, kEntryBadKey));
    const Image warning(Resources::applicationImageNamed(QStringLiteral("MissingPhoto")));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).value<Image>(), warning);
    EXPECT_EQ(catalog().fileCount(), 1);
}

TEST_F(VQFileCatalogLoaderTest, AFileGoneDuringTheDecodeIsMissingNotUnreadable) {
    addPhotos(1);
    const QString path = catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString();
    const QString queueKey = entryKey<kEntryThumbnailQueueKey>();
    {
        std::unique_lock hold(iconLock());
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
        ASSERT_TRUE(record(0).contains(queueKey));
        // Renamed away by another program while the loader waits to read it.
        ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
    }
    ASSERT_TRUE(waitFor([&] { return !record(0).contains(queueKey); }));
    EXPECT_FALSE(has(0, kEntryBadKey));
    // The entry stays for the change test to follow or mark missing.
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
    EXPECT_EQ(catalog().fileCount(), 1);
}

// A caller waiting for a photo's first read is told what became of the photo
// once it is known, on the main thread: read, its thumbnail made; refused,
// with why as the log gives it, its entry gone and nobody alerted, whether
// the loader or another read found it unreadable; or removed meanwhile.
TEST_F(VQFileCatalogLoaderTest, ACallerWaitingForAFirstReadIsToldWhatBecameOfThePhoto) {
    using FirstRead = VQFileCatalog::FirstRead;
    enum class Meanwhile { Nothing, Damaged, DamagedAndItsPictureAskedFor, Removed };
    const struct {
        const char* what;
        Meanwhile meanwhile;
        FirstRead outcome;
    } cases[] = {
        {"sound", Meanwhile::Nothing, FirstRead::Read},
        {"damaged", Meanwhile::Damaged, FirstRead::Refused},
        {"damaged, its picture asked for", Meanwhile::DamagedAndItsPictureAskedFor,
         FirstRead::Refused},
        {"removed", Meanwhile::Removed, FirstRead::Removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (catalog().fileCount() > 0)
            catalog().removeEntryAtIndex(0);
        const QString path = photo(QString::fromLatin1(c.what) + QStringLiteral(".png"));
        ASSERT_TRUE(catalog().addFileEntry(path));
        const int serial = catalog().getSerialNumberAtIndex(0).toInt();
        drainEvents();
        NoticeRecorder notices(&catalog());
        LogCapture log;
        std::optional<std::pair<FirstRead, QString>> told;
        {
            // The loader waits to read the photo meanwhile.
            std::unique_lock hold(iconLock());
            catalog().awaitFirstRead(
                serial, [&](FirstRead outcome, const QString& why) { told.emplace(outcome, why); });
            if (c.meanwhile == Meanwhile::Damaged ||
                c.meanwhile == Meanwhile::DamagedAndItsPictureAskedFor) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("no picture here");
            }
            if (c.meanwhile == Meanwhile::DamagedAndItsPictureAskedFor) {
                EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isValid());
            }
            if (c.meanwhile == Meanwhile::Removed)
                catalog().removeEntryAtIndex(0);
            EXPECT_FALSE(told);
        }
        ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
        EXPECT_EQ(told->first, c.outcome);
        drainEvents();
        EXPECT_EQ(notices.count(kUTErrorNofity), 0);
        EXPECT_EQ(catalog().fileCount(), c.outcome == FirstRead::Read ? 1 : 0);
        if (c.outcome == FirstRead::Read) {
            EXPECT_TRUE(told->second.isEmpty());
            EXPECT_EQ(thumbnailPixels(0), QSize(40, 30));
            EXPECT_FALSE(has(0, kEntryNotYetReadKey));
        }
        if (c.outcome == FirstRead::Refused) {
            EXPECT_FALSE(told->second.isEmpty());
            EXPECT_FALSE(
                log.lines()
                    .filter(path + QStringLiteral(": picture not decoded: ") + told->second)
                    .isEmpty())
                << log.lines().join(u'\n').toStdString();
        }
    }
}

TEST_F(VQFileCatalogLoaderTest, ARotationDuringTheDecodeKeepsTheNewTicket) {
    catalog().addFileEntry(photo(QStringLiteral("wide.png"), 400, 300));
    drainEvents();
    LoadedRecorder recorder(&catalog());
    {
        std::unique_lock hold(iconLock());
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
        const qint64 first = record(0).value(entryKey<kEntryThumbnailQueueKey>()).toLongLong();
        // Let the loader take the entry and wait for the decode.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
        EXPECT_FALSE(has(0, kEntryThumbnailQueueKey));
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
        EXPECT_GT(record(0).value(entryKey<kEntryThumbnailQueueKey>()).toLongLong(), first);
    }
    ASSERT_TRUE(waitFor([&] { return loaded(0); }));
    // The thumbnail made for the old rotation was dropped.
    EXPECT_EQ(thumbnailPixels(0), QSize(54, 72));
}

TEST_F(VQFileCatalogLoaderTest, AFileChangedDuringTheDecodeGetsAThumbnailOfTheNewFile) {
    const QString path =
        writeImage(dir.filePath(QStringLiteral("edited.png")), solidImage(40, 30, Qt::red), "png");
    ASSERT_TRUE(catalog().addFileEntry(path));
    drainEvents();
    {
        std::unique_lock decode(iconLock());
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
        // Let the loader take the entry and wait to read the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::unique_lock store(entryLock());
        decode.unlock();
        // Let the loader read the old file; it then waits to store the thumbnail.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Edited by another program; the window's change test sees it.
        writeImage(path, solidImage(40, 30, Qt::blue), "png");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(10),
                                     QFileDevice::FileModificationTime));
        file.close();
        EXPECT_TRUE(catalog().testAllEntriesForChanges());
    }
    // Drawn again, the cell asks once more until the thumbnail is made.
    ASSERT_TRUE(waitFor([&] {
        return !catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).isNull() && loaded(0);
    }));
    const QImage thumbnail =
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).value<Image>().pixels();
    ASSERT_EQ(thumbnail.size(), QSize(40, 30));
    EXPECT_TRUE(near(thumbnail.pixel(20, 15), Qt::blue));
}

TEST_F(VQFileCatalogLoaderTest, AURLEntryIsFetchedAndGetsItsThumbnail) {
    RetrieverHost urlHost;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    LocalHttpServer::Reply reply;
    reply.contentType = "image/png";
    reply.body = pngBytes(144, 72);
    server.setReply("/p/wide.png", reply);
    catalog().addURLEntry(QUrl(QString::fromLatin1(server.url("/p/wide.png"))));
    LoadedRecorder recorder(&catalog());
    EXPECT_FALSE(
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).value<Image>().isNull());
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() == 1; }));
    EXPECT_EQ(thumbnailPixels(0), QSize(72, 36));
    const QString path = catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString();
    EXPECT_TRUE(path.endsWith(QLatin1String("wide.png")));
    EXPECT_TRUE(VQFileCatalog::isTemporaryFile(path));
    EXPECT_EQ(QFile(path).size(), reply.body.size());
    catalog().stopDeferedLoader();
}

TEST_F(VQFileCatalogLoaderTest, AURLThatFailsDisablesTheEntry) {
    RetrieverHost urlHost;
    LocalHttpServer server;
    LocalHttpServer::Reply reply;
    reply.status = 404;
    server.setReply("/p/gone.png", reply);
    catalog().addURLEntry(QUrl(QString::fromLatin1(server.url("/p/gone.png"))));
    LoadedRecorder recorder(&catalog());
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() == 1; }));
    EXPECT_TRUE(loaded(0));
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 0).toBool());
    catalog().stopDeferedLoader();
}

// More web addresses than are fetched at once, all hanging, ahead of local photos.
TEST_F(VQFileCatalogLoaderTest, HangingURLsHoldUpNoLocalPhotoAndGetThumbnailsWhenTheyAnswer) {
    RetrieverHost urlHost;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    constexpr int kURLs = 6;
    LocalHttpServer::Reply hang;
    hang.hang = true;
    for (int i = 0; i < kURLs; ++i) {
        const QByteArray path = "/p/slow" + QByteArray::number(i) + ".png";
        server.setReply(path, hang);
        catalog().addURLEntry(QUrl(QString::fromLatin1(server.url(path))));
    }
    addPhotos(3);
    for (int i = 0; i < kURLs + 3; ++i)
        ASSERT_FALSE(
            catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, i).value<Image>().isNull());
    ASSERT_TRUE(waitFor([&] { return loaded(kURLs) && loaded(kURLs + 1) && loaded(kURLs + 2); }));
    for (int i = kURLs; i < kURLs + 3; ++i)
        EXPECT_EQ(thumbnailPixels(i), QSize(40, 30)) << i;
    for (int i = 0; i < kURLs; ++i)
        EXPECT_FALSE(loaded(i)) << i;
    // The first ones are being fetched.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/p/slow0.png") > 0; }));
    EXPECT_FALSE(loaded(0));

    LocalHttpServer::Reply answer;
    answer.contentType = "image/png";
    answer.body = pngBytes(144, 72);
    for (int i = 0; i < kURLs; ++i)
        server.setReply("/p/slow" + QByteArray::number(i) + ".png", answer);
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < kURLs; ++i)
            if (!loaded(i))
                return false;
        return true;
    }));
    for (int i = 0; i < kURLs; ++i) {
        EXPECT_EQ(thumbnailPixels(i), QSize(72, 36)) << i;
        EXPECT_TRUE(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, i).toBool()) << i;
    }
    catalog().stopDeferedLoader();
}

TEST_F(VQFileCatalogLoaderTest, AStopWhileTheServerHangsReturnsAtOnceAndFreesTheCatalog) {
    RetrieverHost urlHost;
    LocalHttpServer server;
    LocalHttpServer::Reply reply;
    reply.hang = true;
    server.setReply("/p/slow.png", reply);
    catalog().addURLEntry(QUrl(QString::fromLatin1(server.url("/p/slow.png"))));
    catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/p/slow.png") > 0; }));
    const std::weak_ptr<VQFileCatalog> watched = document->sharedFileCatalog();
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    document.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(log.contains(QStringLiteral("Lost patience!")));
}

TEST_F(VQFileCatalogLoaderTest, TwoActivationsStartOneThread) {
    addPhotos(1);
    EXPECT_TRUE(catalog().activateDeferedLoader());
    EXPECT_TRUE(catalog().activateDeferedLoader());
    EXPECT_TRUE(catalog().deferedLoaderOn());
    catalog().stopDeferedLoader();
    EXPECT_FALSE(catalog().deferedLoaderOn());
    // A catalog no shared owner holds makes its thumbnails at once.
    VQFileCatalog alone;
    alone.setUsesDeferedLoader(true);
    ASSERT_TRUE(alone.addFileEntry(photo(QStringLiteral("alone.png"))));
    EXPECT_FALSE(alone.activateDeferedLoader());
    EXPECT_EQ(alone.getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).value<Image>().pixelSize(),
              QSize(40, 30));
    alone.shutdown();
}

TEST_F(VQFileCatalogLoaderTest, AThumbnailOfAnImageFillsTheThumbnailSizeOnWhite) {
    const Image thumbnail =
        catalog().getThumbnailImageFromImageWithRotation(Image(solidImage(200, 100, Qt::blue)), 90);
    ASSERT_EQ(thumbnail.pixelSize(), QSize(72, 72));
    EXPECT_TRUE(near(thumbnail.pixels().pixel(36, 18), Qt::blue));
    EXPECT_TRUE(near(thumbnail.pixels().pixel(36, 60), Qt::white));
}

namespace {

// A batch that runs until it is stopped.
class UntilStopped : public Job {
public:
    UntilStopped() : Job(QStringLiteral("Print to Disk")) {}
    ~UntilStopped() override {
        cancel();
        wait();
    }

protected:
    void run() override {
        while (!isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

TEST_F(VQFileCatalogLoaderTest, ThumbnailsWaitWhileTheDocumentsBatchRunsAndGoOnAfter) {
    auto* batch = new UntilStopped;
    ASSERT_TRUE(document->startJob(batch));
    addPhotos(2);
    LoadedRecorder recorder(&catalog());
    for (int i = 0; i < 2; ++i)
        catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, i);
    ASSERT_TRUE(catalog().deferedLoaderOn());
    // Asleep having seen both requests: it made nothing of them.
    ASSERT_EVENTUALLY(catalog().deferedLoaderAsleep());
    EXPECT_TRUE(recorder.seen().isEmpty());
    EXPECT_FALSE(loaded(0));

    batch->cancel();
    ASSERT_TRUE(waitFor([&] { return recorder.seen().size() == 2; }));
    EXPECT_FALSE(document->runningJob());
    EXPECT_EQ(thumbnailPixels(0), QSize(40, 30));
}

// A view painting on the main thread never decodes a large picture that only
// decodes whole, as a 64-megapixel WebP took seconds there: the loader does,
// and says so; a JPEG, decoded at an eighth of its size, comes at once.
TEST_F(VQFileCatalogLoaderTest, ALargePictureDecodedOnlyWholeIsDecodedForAViewByTheLoader) {
    struct Case {
        const char* format;
        bool byLoader;
    };
    for (const Case& c : {Case{"png", true}, Case{"jpeg", false}}) {
        SCOPED_TRACE(c.format);
        document = std::make_unique<CatalogDocument>();
        catalog().setUsesDeferedLoader(true);
        catalog().setMaxScreenResolution(Size{400, 400});
        ASSERT_TRUE(catalog().addFileEntry(
            photo(QStringLiteral("large.%1").arg(QLatin1String(c.format)), 2400, 1800, c.format)));
        drainEvents();
        NoticeRecorder recorder(&catalog());
        const QSize screen(400, 300);
        const Image first = catalog().getFileImageSoonAtIndex(0);
        if (!c.byLoader) {
            EXPECT_EQ(first.pixelSize(), screen);
            continue;
        }
        EXPECT_NE(first.pixelSize(), screen);
        EXPECT_TRUE(
            waitFor([&] { return recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify) > 0; }));
        EXPECT_EQ(recorder.infos(kVQFileCatalogPhotoVisiblyChangedNotify)
                      .value(0)
                      .value(QString::fromLatin1(kIndexKey)),
                  QVariant(0));
        EXPECT_EQ(catalog().getFileImageSoonAtIndex(0).pixelSize(), screen);
    }
}
