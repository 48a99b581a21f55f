#pragma once
// Pictures compared pixel by pixel. A failed comparison says where and how
// they differ (sizes and formats, how many pixels differ, the box they lie in
// and the first of them with both colours) instead of dumping two objects.
//
// Every test source sees this header (the test support library adds it to
// each compilation): gtest cannot print a QImage, so EXPECT_EQ on pictures
// does not compile; use EXPECT_SAME_PICTURE and EXPECT_PICTURES_DIFFER.
#include <QImage>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const QImage&, std::ostream*) = delete;

class Image;
// The platform's picture as a failed check shows it: its size in points and in
// pixels, whether flipped, its profile's length and a digest of its pixels.
void PrintTo(const Image& image, std::ostream* os);

namespace pictures {

// Whether `actual` equals `expected` as QImage's own comparison has it.
::testing::AssertionResult same(const char* actualText, const char* expectedText,
                                const QImage& actual, const QImage& expected);
// Whether the two differ in size, format or a pixel.
::testing::AssertionResult differ(const char* aText, const char* bText, const QImage& a,
                                  const QImage& b);

} // namespace pictures

#define EXPECT_SAME_PICTURE(actual, expected)                                                      \
    EXPECT_PRED_FORMAT2(::pictures::same, actual, expected)
#define ASSERT_SAME_PICTURE(actual, expected)                                                      \
    ASSERT_PRED_FORMAT2(::pictures::same, actual, expected)
#define EXPECT_PICTURES_DIFFER(a, b) EXPECT_PRED_FORMAT2(::pictures::differ, a, b)
#define ASSERT_PICTURES_DIFFER(a, b) ASSERT_PRED_FORMAT2(::pictures::differ, a, b)
