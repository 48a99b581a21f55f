/*
 * Checks the plain geometry helpers and their brace text forms. Rectangles are rounded outward to
 * whole numbers, unioned and intersected with empty inputs ignored, and tested for half-open
 * containment, including a flipped variant. There is a lenient text reader and a strict one, and
 * the strict one refuses anything outside the exact form. The last test builds a German numeric
 * locale in a temporary directory so it can show that the text stays locale-independent.
 */
#include "platform/foundation/Geometry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

TEST(Geometry, IntegralRectRoundsOutwardAndEmptiesToZero) {
    // Rounding outward: x from 0.5 to 1.5 becomes 0 to 2, and y from -0.5 to 0.5 becomes -1 to 1,
    // so both sides are 2.
    EXPECT_EQ(integralRect({0.5f, -0.5f, 1.0f, 1.0f}), Rect(0, -1, 2, 2));
    // A zero width yields kZeroRect, not a rounded rectangle at the origin.
    EXPECT_EQ(integralRect({1, 1, 0, 5}), kZeroRect);
    // x from 1.2 to 4.3 becomes 1 to 5 (width 4); y from 2.7 to 2.9 becomes 2 to 3 (height 1).
    EXPECT_EQ(integralRect({1.2f, 2.7f, 3.1f, 0.2f}), Rect(1, 2, 4, 1));
}

TEST(Geometry, UnionIgnoresEmptyRectangles) {
    const Rect a{0, 0, 10, 10};
    // An empty rectangle adds nothing to the union, however far away its origin is.
    EXPECT_EQ(unionRect(a, {50, 50, 0, 0}), a);
    EXPECT_EQ(unionRect({-5, -5, 0, 3}, a), a);
    EXPECT_EQ(unionRect(a, {5, 5, 10, 10}), Rect(0, 0, 15, 15));
    EXPECT_EQ(unionRect(kZeroRect, kZeroRect), kZeroRect);
}

TEST(Geometry, IntersectionOfTouchingRectanglesIsZero) {
    // The rectangles share only the edge x = 10, and that edge is open, so nothing overlaps.
    EXPECT_EQ(intersectionRect({0, 0, 10, 10}, {10, 0, 5, 5}), kZeroRect);
    EXPECT_EQ(intersectionRect({0, 0, 10, 10}, {5, 5, 10, 10}), Rect(5, 5, 5, 5));
    EXPECT_FALSE(intersectsRect({0, 0, 10, 10}, {10, 0, 5, 5}));
    EXPECT_TRUE(intersectsRect({0, 0, 10, 10}, {9, 9, 5, 5}));
}

TEST(Geometry, ContainmentIsHalfOpen) {
    const Rect r{0, 0, 10, 10};
    EXPECT_TRUE(pointInRect({0, 0}, r));
    // The right edge x = 10 lies outside; the left edge x = 0 lies inside.
    EXPECT_FALSE(pointInRect({10, 5}, r));
    EXPECT_FALSE(pointInRect({5, 10}, r));
    // A flipped view moves the open side to the top edge.
    EXPECT_FALSE(mouseInRect({5, 0}, r, true));
    EXPECT_TRUE(mouseInRect({5, 10}, r, true));
    EXPECT_TRUE(containsRect(r, {0, 0, 10, 10}));
    // An empty rectangle is not contained, even though its origin lies inside r.
    EXPECT_FALSE(containsRect(r, {1, 1, 0, 0}));
}

TEST(Geometry, InsetAndOffset) {
    // Each inset applies to both sides: width 10 - 2*2 = 6, height 20 - 2*3 = 14.
    EXPECT_EQ(insetRect({0, 0, 10, 20}, 2, 3), Rect(2, 3, 6, 14));
    // A negative inset grows the rectangle outward.
    EXPECT_EQ(insetRect({0, 0, 10, 20}, -1, -1), Rect(-1, -1, 12, 22));
    EXPECT_EQ(offsetRect({1, 2, 3, 4}, -1, 5), Rect(0, 7, 3, 4));
}

TEST(Geometry, TextFormsUsePercentG) {
    EXPECT_EQ(stringFromPoint({1.5f, -2}), QStringLiteral("{1.5, -2}"));
    EXPECT_EQ(stringFromSize({612, 792}), QStringLiteral("{612, 792}"));
    // Under %g, 1e7 needs an exponent of at least 6, so it prints in scientific form.
    EXPECT_EQ(stringFromRect({0, 0.25f, 100, 1e7f}), QStringLiteral("{{0, 0.25}, {100, 1e+07}}"));
}

TEST(Geometry, TextFormsReadBackLeniently) {
    EXPECT_EQ(pointFromString(QStringLiteral("{1.5, -2}")), Point({1.5f, -2}));
    EXPECT_EQ(rectFromString(QStringLiteral("{{1, 2}, {3, 4}}")), Rect(1, 2, 3, 4));
    // A missing second number reads as 0.
    EXPECT_EQ(sizeFromString(QStringLiteral("{7}")), Size({7, 0}));
    // Unreadable text gives the zero point rather than failing.
    EXPECT_EQ(pointFromString(QStringLiteral("garbage")), kZeroPoint);
    const Rect r{0.1f, 123.456f, -7.25f, 1e-3f};
    EXPECT_EQ(rectFromString(stringFromRect(r)), r);
}

TEST(Geometry, ExactTextFormsTakeOnlyTheFormWithFiniteNumbers) {
    EXPECT_EQ(pointFromExactString(QStringLiteral("{-3.5, 7}")), Point({-3.5f, 7}));
    // Surrounding spaces, a leading plus, an exponent and a bare leading dot are all accepted.
    EXPECT_EQ(pointFromExactString(QStringLiteral(" { +1e2 ,.5 } ")), Point({100, 0.5f}));
    EXPECT_EQ(sizeFromExactString(QStringLiteral("{640, 480}")), Size({640, 480}));
    EXPECT_EQ(rectFromExactString(QStringLiteral("{{5, 4}, {20, 10}}")), Rect(5, 4, 20, 10));
    const Rect r{0.1f, 123.456f, -7.25f, 1e-3f};
    EXPECT_EQ(rectFromExactString(stringFromRect(r)), r);
    // These are refused in turn: non-finite values, a value beyond float range, the wrong count,
    // missing braces, trailing text, hex, empty input and an empty field.
    for (const char* refused : {"{nan, 1}", "{-nan, 1}", "{inf, 1}", "{-inf, 1}", "{1e39, 1}",
                                "{1, 2, 3}", "{1}", "1, 2", "{1, 2}x", "{0x10, 1}", "", "{, 1}"})
        EXPECT_FALSE(pointFromExactString(QString::fromLatin1(refused))) << refused;
    for (const char* refused :
         {"{{1, 2}, {3, nan}}", "{{1, 2}, {3}}", "{1, 2, 3, 4}", "{{1, 2}, {3, 4}"})
        EXPECT_FALSE(rectFromExactString(QString::fromLatin1(refused))) << refused;
}

// A desktop process runs in the user's locale, where printf writes "1,5"; a
// point text written there must read back anywhere.
TEST(Geometry, TextFormsIgnoreTheProcessLocale) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The exit status is ignored; whether setlocale succeeds decides whether the test skips.
    QProcess::execute(QStringLiteral("localedef"),
                      {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                       QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    qputenv("LOCPATH", QFile::encodeName(dir.path()));
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE locale could be built here";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%g", 1.5);
    // Proves the locale really took effect, so the checks below are meaningful.
    ASSERT_STREQ(buffer, "1,5");

    EXPECT_EQ(stringFromPoint({1.5f, -2.25f}), QStringLiteral("{1.5, -2.25}"));
    EXPECT_EQ(pointFromString(QStringLiteral("{1.5, -2.25}")), Point({1.5f, -2.25f}));
    EXPECT_EQ(pointFromString(QStringLiteral("{+3.5, 4}")), Point({3.5f, 4}));
    // Restores the C numeric locale so that later tests in this process are unaffected.
    std::setlocale(LC_NUMERIC, "C");
}
