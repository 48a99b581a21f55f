#include "platform/imaging/RecycledPixels.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Each case runs on a thread of its own, whose pool starts empty.
template <typename Body> void onFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

constexpr QSize kLarge(1200, 1000); // 4.8 MB at 32 bits a pixel

} // namespace

TEST(RecycledPixelsTest, MakesPicturesOfTheSizeAndFormatAsked) {
    struct Case {
        QSize size;
        QImage::Format format;
        qsizetype bytesPerLine;
    };
    onFreshThread([] {
        for (const Case& c : {Case{{300, 200}, QImage::Format_RGB32, 1200},
                              Case{{301, 7}, QImage::Format_Grayscale8, 304},
                              Case{{1, 1}, QImage::Format_ARGB32, 4},
                              Case{{3001, 2000}, QImage::Format_RGB888, 9004},
                              Case{{2550, 3300}, QImage::Format_ARGB32_Premultiplied, 10200}}) {
            QImage image = RecycledPixels::make(c.size, c.format);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), c.size);
            EXPECT_EQ(image.format(), c.format);
            EXPECT_EQ(image.bytesPerLine(), c.bytesPerLine);
            // Writable in place, to the last byte.
            const uchar* bits = image.constBits();
            image.fill(Qt::white);
            EXPECT_EQ(image.constBits(), bits);
            EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() - 1), QColor(Qt::white));
        }
        EXPECT_TRUE(RecycledPixels::make(QSize(0, 10), QImage::Format_RGB32).isNull());
        EXPECT_TRUE(RecycledPixels::make(QSize(10, 10), QImage::Format_Invalid).isNull());
        EXPECT_TRUE(RecycledPixels::make(QSize(1 << 30, 1 << 30), QImage::Format_RGB32).isNull());
    });
}

TEST(RecycledPixelsTest, TheNextPictureOfAboutTheSizeReusesTheMemoryLetGo) {
    onFreshThread([] {
        QImage first = RecycledPixels::make(kLarge, QImage::Format_RGB32);
        const uchar* memory = first.constBits();
        QImage sharer = first;
        first = QImage();
        // Still held.
        EXPECT_EQ(RecycledPixels::keptBytes(), 0);
        sharer = QImage();
        EXPECT_GE(RecycledPixels::keptBytes(), kLarge.width() * kLarge.height() * 4);

        // Much smaller: memory of its own.
        const QImage small = RecycledPixels::make(QSize(600, 500), QImage::Format_RGB32);
        EXPECT_NE(small.constBits(), memory);
        // A little smaller, in another format: the memory let go.
        const QImage again = RecycledPixels::make(QSize(1100, 1000), QImage::Format_ARGB32);
        EXPECT_EQ(again.constBits(), memory);
        EXPECT_EQ(RecycledPixels::keptBytes(), 0);
        // Taken meanwhile: memory of its own.
        const QImage other = RecycledPixels::make(kLarge, QImage::Format_RGB32);
        EXPECT_NE(other.constBits(), memory);
    });
}

TEST(RecycledPixelsTest, AThreadKeepsABoundedAmount) {
    onFreshThread([] {
        {
            std::vector<QImage> many;
            for (int i = 0; i < RecycledPixels::kMaxKeptBuffers + 3; ++i)
                many.push_back(RecycledPixels::make(kLarge, QImage::Format_RGB32));
        }
        EXPECT_GT(RecycledPixels::keptBytes(), 0);
        EXPECT_LE(RecycledPixels::keptBytes(), RecycledPixels::kMaxKeptBuffers *
                                                   qsizetype(kLarge.width() * kLarge.height() * 4) *
                                                   2);
        {
            const int side = 10100; // over the bound at 32 bits a pixel
            static_assert(qsizetype(side) * side * 4 > RecycledPixels::kMaxKeptBytes);
            const QImage huge = RecycledPixels::make(QSize(side, side), QImage::Format_RGB32);
            ASSERT_FALSE(huge.isNull());
        }
        EXPECT_LE(RecycledPixels::keptBytes(), RecycledPixels::kMaxKeptBytes);
    });
}

TEST(RecycledPixelsTest, ThreadsNeverShareMemoryAndPicturesOutliveTheirThread) {
    constexpr int kThreads = 6;
    std::atomic<int> overwritten{0};
    std::vector<QImage> survivors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &overwritten, &survivors] {
            for (int round = 0; round < 40; ++round) {
                QImage image =
                    RecycledPixels::make(QSize(600 + round % 5, 600), QImage::Format_RGB32);
                image.fill(QColor(t, round, 0));
                std::this_thread::yield();
                for (int y = 0; y < image.height(); y += 37)
                    if (image.pixel(round % image.width(), y) != qRgb(t, round, 0))
                        ++overwritten;
                if (round == 39)
                    survivors[size_t(t)] = image;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overwritten.load(), 0);
    // Their threads have ended; the pictures are whole and go on this one.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(survivors[size_t(t)].pixel(599, 599), qRgb(t, 39, 0));
    survivors.clear();
}
