/*
 * Tests ScratchPixels, a scoped loan of image memory. Each loan gives a QImage of the asked size
 * and format. When the loan ends, its memory is kept so the next loan can reuse it, with one
 * buffer kept at a time and only up to kMaxKeptBytes. The tests check the image's geometry and
 * holds(). They also check that a later loan gets the same address while a concurrent one does
 * not, that the larger of two returned buffers is the one kept, and that threads never draw into
 * each other's loan.
 */
#include "platform/imaging/ScratchPixels.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(ScratchPixelsTest, LendsPicturesOfTheSizeAndFormatAsked) {
    struct Case {
        QSize size;
        QImage::Format format;
        // Expected stride: RGB32 at 300 wide is 300*4 = 1200 bytes; Grayscale8 at 301 wide rounds
        // up to QImage's 4-byte line alignment, giving 304.
        qsizetype bytesPerLine;
    };
    for (const Case& c :
         {Case{{300, 200}, QImage::Format_RGB32, 1200},
          Case{{301, 7}, QImage::Format_Grayscale8, 304}, Case{{1, 1}, QImage::Format_ARGB32, 4}}) {
        ScratchPixels loan(c.size, c.format);
        ASSERT_FALSE(loan.image().isNull());
        EXPECT_EQ(loan.image().size(), c.size);
        EXPECT_EQ(loan.image().format(), c.format);
        EXPECT_EQ(loan.image().bytesPerLine(), c.bytesPerLine);
        EXPECT_TRUE(loan.holds(loan.image()));
        // holds() is about the memory, not the content: a fresh QImage of the same size and format
        // is not the loan's.
        EXPECT_FALSE(loan.holds(QImage(c.size, c.format)));
    }
    EXPECT_TRUE(ScratchPixels(QSize(0, 10), QImage::Format_RGB32).image().isNull());
    EXPECT_TRUE(ScratchPixels(QSize(10, 10), QImage::Format_Invalid).image().isNull());
}

TEST(ScratchPixelsTest, TheNextLoanReusesTheMemoryOfTheLast) {
    const uchar* first = nullptr;
    {
        ScratchPixels loan(QSize(400, 300), QImage::Format_RGB32);
        first = loan.image().constBits();
    }
    // When the loan ends, its buffer of at least 400*300*4 = 480000 bytes becomes the kept one.
    EXPECT_GE(ScratchPixels::keptBytes(), 400 * 300 * 4);
    // Smaller, and of another format: the same memory.
    ScratchPixels again(QSize(200, 100), QImage::Format_Grayscale8);
    EXPECT_EQ(again.image().constBits(), first);
    // Taken meanwhile: memory of its own.
    ScratchPixels other(QSize(200, 100), QImage::Format_RGB32);
    EXPECT_NE(other.image().constBits(), first);
    // The kept buffer went to `again`, so nothing is left and `other` had to allocate.
    EXPECT_EQ(ScratchPixels::keptBytes(), 0);
}

TEST(ScratchPixelsTest, KeepsOneBufferOfBoundedSize) {
    {
        ScratchPixels small(QSize(100, 100), QImage::Format_RGB32);
        ScratchPixels large(QSize(1000, 1000), QImage::Format_RGB32);
    }
    // The larger of the two stays; the other went.
    EXPECT_GE(ScratchPixels::keptBytes(), 1000 * 1000 * 4);
    const qsizetype kept = ScratchPixels::keptBytes();
    {
        const int side = 4200; // over the bound at 32 bits a pixel
        // 4200*4200*4 = 70,560,000 bytes, which the static_assert requires to exceed the bound.
        // Such a loan still succeeds, but its buffer is not kept, so the kept size stays as it
        // was.
        static_assert(qsizetype(side) * side * 4 > ScratchPixels::kMaxKeptBytes);
        ScratchPixels huge(QSize(side, side), QImage::Format_RGB32);
        ASSERT_FALSE(huge.image().isNull());
    }
    EXPECT_EQ(ScratchPixels::keptBytes(), kept);
    EXPECT_LE(ScratchPixels::keptBytes(), ScratchPixels::kMaxKeptBytes);
}

TEST(ScratchPixelsTest, LoansOnSeveralThreadsNeverShareMemory) {
    constexpr int kThreads = 6;
    std::atomic<int> overwritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &overwritten] {
            for (int round = 0; round < 200; ++round) {
                // Widths cycle through 64 to 68 so consecutive loans differ. Each thread fills
                // with its own index as red and the round as green, yields, then samples every
                // ninth row in one column. Any other colour means another loan wrote into this
                // memory.
                ScratchPixels loan(QSize(64 + round % 5, 64), QImage::Format_RGB32);
                QImage& image = loan.image();
                image.fill(QColor(t, round % 256, 0));
                std::this_thread::yield();
                for (int y = 0; y < image.height(); y += 9)
                    if (image.pixel(round % image.width(), y) != qRgb(t, round % 256, 0))
                        ++overwritten;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overwritten.load(), 0);
}
