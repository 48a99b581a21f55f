#include "CatalogFixture.h"

#include "support/LocalHttpServer.h"
#include "support/RetrieverHost.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <thread>

namespace {

QByteArray pngBytes(int width, int height) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    quadrantImage(width, height).save(&buffer, "PNG");
    return data;
}

class VQFileCatalogURLTest : public CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        ASSERT_TRUE(server.isListening());
        server.setReply("/photos/red.png", redReply());
    }
    LocalHttpServer::Reply redReply() const {
        LocalHttpServer::Reply reply;
        reply.contentType = "image/png";
        reply.body = redPhoto;
        return reply;
    }
    QUrl url(const QByteArray& path) { return QUrl(QString::fromLatin1(server.url(path))); }
    Image picture(int attribute) {
        return catalog().getFileAttributeAtIndex(attribute, 0).value<Image>();
    }
    QString entryPath() {
        return catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString();
    }

    const QByteArray redPhoto = pngBytes(30, 20);
    RetrieverHost host;
    LocalHttpServer server;
};

} // namespace

TEST_F(VQFileCatalogURLTest, APlaceholderShowsUntilTheFetchedFileArrives) {
    // Held until the placeholder has been looked at: a fetch starts as soon as
    // anyone asks.
    LocalHttpServer::Reply held;
    held.hang = true;
    server.setReply("/photos/red.png", held);
    catalog().addURLEntry(url("/photos/red.png"));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrName, 0),
              QVariant(QStringLiteral("red.png")));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrLocation, 0),
              QVariant(QString::fromLatin1(server.url("/photos"))));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrIsURL, 0), QVariant(true));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrIsLocalFile, 0), QVariant(false));
    drainEvents();
    NoticeRecorder recorder(&catalog());

    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/photos/red.png") == 1; }));
    // Through the application's retriever, with the entry's serial number.
    EXPECT_EQ(host.asked(), (QList<std::pair<QUrl, int32_t>>{{url("/photos/red.png"), 1234}}));
    // Asked again while the fetch runs: the same placeholder, no second fetch.
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    EXPECT_EQ(recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify), 0);
    server.setReply("/photos/red.png", redReply());
    ASSERT_TRUE(
        waitFor([&] { return recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify) == 1; }));
    drainEvents();
    EXPECT_EQ(server.requestCount("/photos/red.png"), 1);
    EXPECT_EQ(recorder.infos(kVQFileCatalogPhotoVisiblyChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("attr"), 2}, {QStringLiteral("index"), 0}}}));
    EXPECT_EQ(recorder.count(kVQFileCatalogAttributeChangedNofity), 1);

    const QString path = entryPath();
    EXPECT_TRUE(VQFileCatalog::isTemporaryFile(path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("red.png")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), redPhoto);
    file.close();
    // Its size came with it.
    EXPECT_EQ(catalog().entryAtIndex(0)->value(entryKey<kEntryPixelSizeKey>()),
              QVariant(QStringLiteral("{30, 20}")));
    EXPECT_EQ(catalog().getFileImageSizeAtIndex(0), (Size{30, 20}));
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(30, 20));

    // Removing the entry deletes its file; undo fetches it again.
    catalog().removeSerialNumberEntry(1234);
    EXPECT_FALSE(QFileInfo::exists(path));
    drainEvents();
    ASSERT_TRUE(undo().undo());
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).isValid());
    EXPECT_EQ(picture(kCatalogAttrFullImage).pixelSize(), QSize(30, 20));
    EXPECT_EQ(server.requestCount("/photos/red.png"), 2);
}

TEST_F(VQFileCatalogURLTest, AFailedFetchDisablesTheEntry) {
    catalog().addURLEntry(url("/photos/none.png"));
    drainEvents();
    NoticeRecorder recorder(&catalog());
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    ASSERT_TRUE(
        waitFor([&] { return recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify) == 1; }));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 0), QVariant(false));
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).isValid());
    // The missing-photo picture, not kept, and the entry stays.
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, 0), QVariant(false));
    EXPECT_EQ(catalog().fileCount(), 1);
}

TEST_F(VQFileCatalogURLTest, AFullImageIsReadOnTheSpot) {
    catalog().addURLEntry(url("/photos/red.png"));
    catalog().addURLEntry(url("/photos/none.png"));
    drainEvents();
    NoticeRecorder recorder(&catalog());
    catalog().setDeliverScreenResolution(false);
    EXPECT_EQ(picture(kCatalogAttrFullImage).pixelSize(), QSize(30, 20));
    EXPECT_TRUE(VQFileCatalog::isTemporaryFile(entryPath()));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, 0), QVariant(false));

    // A photo that could not be fetched has no full-size picture, which
    // outputs leave out; the screen shows the picture that stands in for it.
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrFullImage, 1).isValid());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1), QVariant(false));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 1).value<Image>().pixelSize(),
              QSize(320, 240));
    drainEvents();
    EXPECT_EQ(recorder.count(kVQFileCatalogAttributeChangedNofity), 1);
}

// Two entries of one address share its fetch.
TEST_F(VQFileCatalogURLTest, ADeliveryForAnEntryOrCatalogThatWentAwayDoesNothing) {
    LocalHttpServer::Reply held;
    held.hang = true;
    server.setReply("/photos/red.png", held);
    catalog().addURLEntry(url("/photos/red.png"));
    catalog().addURLEntry(url("/photos/red.png"));
    ASSERT_FALSE(picture(kCatalogAttrImage).isNull());
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 1).isNull());
    catalog().removeEntryAtIndex(0);
    NoticeRecorder recorder(&catalog());
    server.setReply("/photos/red.png", redReply());
    ASSERT_TRUE(
        waitFor([&] { return recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify) == 1; }));
    drainEvents();
    EXPECT_EQ(recorder.infos(kVQFileCatalogPhotoVisiblyChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("attr"), 2}, {QStringLiteral("index"), 0}}}));
    EXPECT_EQ(server.requestCount("/photos/red.png"), 1);

    // The catalog goes while its fetch waits for the answer.
    server.setReply("/photos/red.png", held);
    catalog().addURLEntry(url("/photos/red.png"));
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 1).isNull());
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/photos/red.png") == 2; }));
    document.reset();
    server.setReply("/photos/red.png", redReply());
    drainEvents();
}

TEST_F(VQFileCatalogURLTest, AskedAgainWhileItsFetchRunsTheEntryIsFetchedOnce) {
    LocalHttpServer::Reply slow;
    slow.contentType = "image/png";
    slow.body = redPhoto;
    slow.delayMs = 500;
    server.setReply("/photos/slow.png", slow);
    catalog().addURLEntry(url("/photos/slow.png"));
    drainEvents();
    NoticeRecorder recorder(&catalog());
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    // Turned off and on while the fetch runs, the entry asks for its picture again.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrEnabled, 0, false);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrEnabled, 0, true);
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    ASSERT_TRUE(
        waitFor([&] { return recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify) == 1; }));
    // Every fetch asked for has been taken in once the catalog holds none.
    ASSERT_EVENTUALLY(!catalog().webPhotosPending());
    drainEvents();
    EXPECT_EQ(recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify), 1);
    EXPECT_EQ(server.requestCount("/photos/slow.png"), 1);
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(30, 20));
}

// Its size, its thumbnail, its picture on the screen and a print's full
// picture, on another thread, all asked while the server holds its answer:
// one fetch serves them all, and the size is known once it came.
TEST_F(VQFileCatalogURLTest, EveryAskerOfAWebPhotoSharesOneFetch) {
    LocalHttpServer::Reply held;
    held.hang = true;
    server.setReply("/photos/held.png", held);
    catalog().setUsesDeferedLoader(true);
    catalog().addURLEntry(url("/photos/held.png"));
    drainEvents();
    // The size, asked first, starts the fetch.
    EXPECT_EQ(catalog().getFileImageSizeAtIndex(0), kZeroSize);
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/photos/held.png") == 1; }));
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).isNull());
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(320, 240));
    const std::shared_ptr<VQFileCatalog> copy = catalog().snapshot();
    QSize printed;
    std::thread print([&] {
        printed =
            copy->getFileAttributeAtIndex(kCatalogAttrFullImage, 0).value<Image>().pixelSize();
    });

    server.setReply("/photos/held.png", redReply());
    print.join();
    EXPECT_EQ(printed, QSize(30, 20));
    ASSERT_EVENTUALLY(catalog().getFileImageSizeAtIndex(0) == (Size{30, 20}));
    ASSERT_EVENTUALLY(!catalog().webPhotosPending());
    drainEvents();
    EXPECT_EQ(picture(kCatalogAttrImage).pixelSize(), QSize(30, 20));
    EXPECT_EQ(server.requestCount("/photos/held.png"), 1);
    EXPECT_EQ(host.asked(), (QList<std::pair<QUrl, int32_t>>{{url("/photos/held.png"), 1234}}));
}

// What the retriever brings for a serial number no entry has changes nothing
// and tells nobody.
TEST_F(VQFileCatalogURLTest, ADeliveryForAnUnknownSerialNumberDoesNothing) {
    catalog().addURLEntry(url("/photos/red.png"));
    drainEvents();
    NoticeRecorder recorder(&catalog());
    catalog().imageRetrievedDataTag(redPhoto, 9999);
    catalog().imageRetrievedDataTag(QByteArray(), 9999);
    drainEvents();
    EXPECT_EQ(recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify), 0);
    EXPECT_EQ(recorder.count(kVQFileCatalogAttributeChangedNofity), 0);
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).isValid());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 0), QVariant(true));
}
