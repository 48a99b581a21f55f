/*
 * Builds the messages of the picture checks. same and differ first ask QImage's own equality, and
 * only on failure describe the pictures: by size and format when those disagree, or else by
 * walking every pixel for the count, the bounding box and the first few differing colours. PrintTo
 * gives gtest one line for the platform's Image, with a short digest of its pixel bytes.
 */
#include "support/PictureComparison.h"
#include "platform/graphics/Image.h"

#include <QCryptographicHash>
#include <QRect>
#include <QString>
#include <sstream>

namespace {

std::string describe(const QImage& image) {
    std::ostringstream text;
    if (image.isNull())
        text << "a null picture";
    else
        text << image.width() << " x " << image.height() << " pixels, format "
             << int(image.format());
    return text.str();
}

// Eight hex digits of the 32-bit QRgb, alpha first, so a transparent and an opaque pixel of one
// colour print apart.
std::string colour(QRgb pixel) {
    return QString::asprintf("#%08x", unsigned(pixel)).toStdString();
}

// Where two pictures of one size and format differ, in words.
std::string differences(const QImage& a, const QImage& b) {
    constexpr int kShown = 5;
    std::ostringstream first;
    QRect box;
    qint64 count = 0;
    // Compares through pixel(), which yields ARGB whatever the format, so the count can come out
    // zero though operator== failed.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            if (count < kShown)
                first << (count ? ", " : "") << "(" << x << ", " << y << ") " << colour(p)
                      << " against " << colour(q);
            ++count;
            // Joining 1 x 1 rects grows the bounding box from a null QRect: differences at (1, 2),
            // (5, 2) and (3, 7) give x 1 to 5, y 2 to 7.
            box |= QRect(x, y, 1, 1);
        }
    std::ostringstream text;
    if (count == 0) {
        // Equal colours, unequal bytes: padding or a colour table.
        text << "their pixels read alike but their data differ";
        return text.str();
    }
    text << count << " of " << qint64(a.width()) * a.height() << " pixels differ, within x "
         << box.left() << " to " << box.right() << ", y " << box.top() << " to " << box.bottom()
         << "; the first: " << first.str();
    return text.str();
}

} // namespace

namespace pictures {

::testing::AssertionResult same(const char* actualText, const char* expectedText,
                                const QImage& actual, const QImage& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << actualText << " and " << expectedText << " differ: ";
    // The pixel walk needs equal sizes, so a differing size or format is told by the two
    // descriptions alone.
    if (actual.size() != expected.size() || actual.format() != expected.format())
        failure << describe(actual) << " against " << describe(expected);
    else
        failure << differences(actual, expected);
    return failure;
}

::testing::AssertionResult differ(const char* aText, const char* bText, const QImage& a,
                                  const QImage& b) {
    if (a != b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << aText << " and " << bText << " are the same picture (" << describe(a) << ")";
}

} // namespace pictures

void PrintTo(const Image& image, std::ostream* os) {
    if (image.isNull()) {
        *os << "a null picture";
        return;
    }
    const QImage& pixels = image.pixels();
    // An MD5 of the raw bytes, row padding included, cut to 12 hex characters; fromRawData wraps
    // the bytes without copying them.
    const QByteArray digest =
        QCryptographicHash::hash(
            QByteArray::fromRawData(reinterpret_cast<const char*>(pixels.constBits()),
                                    pixels.sizeInBytes()),
            QCryptographicHash::Md5)
            .toHex()
            .left(12);
    *os << image.size().width << " x " << image.size().height << " points, " << describe(pixels)
        << (image.isFlipped() ? ", flipped" : "") << ", profile of " << image.iccProfile().size()
        << " bytes, pixels " << digest.constData();
}
