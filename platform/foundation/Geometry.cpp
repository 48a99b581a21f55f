/*
 * Implements the rectangle rules and the text forms of Point, Size and Rect. The rectangle
 * operations treat an empty rectangle (a side not above zero) as nothing and return kZeroRect
 * where no area results. Text is written with six significant digits and read back two ways: a
 * lenient scanner that takes numbers in order from any text, or strict readers whose expressions
 * are compiled once and must match the whole text.
 */
#include "platform/foundation/Geometry.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

const Point kZeroPoint{};
const Size kZeroSize{};
const Rect kZeroRect{};

// Rounds outward: the low corner is floored and the high corner is ceiled, so {0.5, 0.5, 1, 1}
// becomes {0, 0, 2, 2}.
Rect integralRect(const Rect& r) {
    if (r.isEmpty())
        return kZeroRect;
    const float x0 = std::floor(r.minX());
    const float y0 = std::floor(r.minY());
    const float x1 = std::ceil(r.maxX());
    const float y1 = std::ceil(r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty rectangle adds nothing, wherever its origin lies. Two empty ones give kZeroRect rather
// than either of them.
Rect unionRect(const Rect& a, const Rect& b) {
    if (a.isEmpty())
        return b.isEmpty() ? kZeroRect : b;
    if (b.isEmpty())
        return a;
    const float x0 = std::min(a.minX(), b.minX());
    const float y0 = std::min(a.minY(), b.minY());
    const float x1 = std::max(a.maxX(), b.maxX());
    const float y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect intersectionRect(const Rect& a, const Rect& b) {
    // The comparisons use <=, so rectangles that only share an edge give kZeroRect.
    if (a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() ||
        b.maxY() <= a.minY())
        return kZeroRect;
    const float x0 = std::max(a.minX(), b.minX());
    const float y0 = std::max(a.minY(), b.minY());
    const float x1 = std::min(a.maxX(), b.maxX());
    const float y1 = std::min(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

bool intersectsRect(const Rect& a, const Rect& b) {
    // Emptiness is checked first, so an empty rectangle lying inside another still does not
    // intersect it.
    return !(a.isEmpty() || b.isEmpty() || a.maxX() <= b.minX() || b.maxX() <= a.minX() ||
             a.maxY() <= b.minY() || b.maxY() <= a.minY());
}

bool containsRect(const Rect& outer, const Rect& inner) {
    // An empty inner rectangle is never contained. Shared edges count as inside.
    return !inner.isEmpty() && outer.minX() <= inner.minX() && outer.minY() <= inner.minY() &&
           inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

Rect insetRect(const Rect& r, float dx, float dy) {
    // Positive amounts shrink the rectangle on both sides. Insetting too far gives a negative
    // size, which isEmpty reports.
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

Rect offsetRect(const Rect& r, float dx, float dy) {
    return {r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height};
}

bool pointInRect(const Point& p, const Rect& r) {
    return mouseInRect(p, r, false);
}

bool mouseInRect(const Point& p, const Rect& r, bool flipped) {
    // The x range is half-open: the left edge is inside and the right edge is not. In y a flipped
    // view swaps which edge belongs: for {0, 0, 10, 10}, y = 10 is inside and y = 0 is outside.
    if (p.x < r.minX() || p.x >= r.maxX())
        return false;
    if (flipped)
        return p.y > r.minY() && p.y <= r.maxY();
    return p.y >= r.minY() && p.y < r.maxY();
}

Rect rectFromQt(const QRectF& r) {
    return Rect::fromQRectF(r);
}

namespace {

QString number(float v) {
    // As "%g" writes it, with "." whatever the process locale: these texts
    // are stored in files.
    return QString::number(double(v), 'g', 6);
}

// Reads the numbers of a text form in order, skipping anything that can't start one.
std::vector<float> scanNumbers(const QString& text, size_t wanted) {
    std::vector<float> out;
    const QByteArray bytes = text.toLatin1();
    const char* s = bytes.constData();
    const char* end = s + bytes.size();
    while (s < end && out.size() < wanted) {
        const char c = *s;
        // A '+' is skipped by hand because from_chars does not accept it.
        const bool starts = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        if (!starts) {
            ++s;
            continue;
        }
        const char* first = c == '+' ? s + 1 : s;
        double v = 0;
        const auto [stop, error] = std::from_chars(first, end, v);
        // A lone '-', '+' or '.' parses as nothing and is stepped over by one character.
        if (stop == first) {
            ++s;
            continue;
        }
        // An out-of-range number still takes its place as 0, so the numbers after it keep their
        // positions.
        out.push_back(error == std::errc() ? float(v) : 0.0f);
        s = stop;
    }
    // Missing numbers are padded with 0; for example "{3}" read as a point gives {3, 0}.
    out.resize(wanted, 0.0f);
    return out;
}

// The expression of a text that is exactly `form`, whose %1 stand for numbers.
QRegularExpression exactForm(QString form) {
    // Each %1 becomes a captured, signed decimal with an optional exponent, with spaces allowed
    // around it. Braces allow spaces outside them. The pattern is anchored, so any other text
    // fails: "{%1,%1}" matches " { 1, -2.5e1 } ".
    static const QString number =
        QStringLiteral("\\s*([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s*");
    // %1 is replaced first; the number pattern holds no braces, so the brace replacements touch
    // only the form's own.
    form.replace(QStringLiteral("%1"), number);
    form.replace(QStringLiteral("{"), QStringLiteral("\\s*\\{"));
    form.replace(QStringLiteral("}"), QStringLiteral("\\}\\s*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(form));
}

// The numbers of a text that `form` matches (kept by the caller: compiling
// an expression costs far more than matching it); nothing when it does not
// match, or a number is not finite as a float.
template <size_t N>
std::optional<std::array<float, N>> exactNumbers(const QString& text,
                                                 const QRegularExpression& form) {
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::array<float, N> values{};
    for (size_t i = 0; i < N; ++i) {
        // The expression has already fixed the shape of the capture. from_chars can still fail on
        // a number beyond double's range.
        QByteArray digits = match.captured(int(i) + 1).toLatin1();
        if (digits.startsWith('+'))
            digits.remove(0, 1);
        double v = 0;
        const auto [stop, error] =
            std::from_chars(digits.constData(), digits.constData() + digits.size(), v);
        // A value can be finite as a double but not as a float: 1e39 parses, yet float(1e39) is
        // infinite, so the whole text is refused.
        if (error != std::errc() || stop != digits.constData() + digits.size() ||
            !std::isfinite(float(v)))
            return std::nullopt;
        values[i] = float(v);
    }
    return values;
}

} // namespace

QString stringFromPoint(const Point& p) {
    // Writes for example {1.5, -2}, which both the lenient and the strict readers take back.
    return QStringLiteral("{%1, %2}").arg(number(p.x), number(p.y));
}

QString stringFromSize(const Size& s) {
    return QStringLiteral("{%1, %2}").arg(number(s.width), number(s.height));
}

QString stringFromRect(const Rect& r) {
    // The nested form {{x, y}, {w, h}} gives its numbers in the order x, y, w, h that
    // rectFromString reads.
    return QStringLiteral("{%1, %2}").arg(stringFromPoint(r.origin), stringFromSize(r.size));
}

Point pointFromString(const QString& text) {
    const auto v = scanNumbers(text, 2);
    return {v[0], v[1]};
}

Size sizeFromString(const QString& text) {
    const auto v = scanNumbers(text, 2);
    return {v[0], v[1]};
}

Rect rectFromString(const QString& text) {
    const auto v = scanNumbers(text, 4);
    return {v[0], v[1], v[2], v[3]};
}

std::optional<Point> pointFromExactString(const QString& text) {
    // The expression is compiled on the first call only and kept for later calls.
    static const QRegularExpression form = exactForm(QStringLiteral("{%1,%1}"));
    const auto v = exactNumbers<2>(text, form);
    return v ? std::optional(Point{(*v)[0], (*v)[1]}) : std::nullopt;
}

std::optional<Size> sizeFromExactString(const QString& text) {
    static const QRegularExpression form = exactForm(QStringLiteral("{%1,%1}"));
    const auto v = exactNumbers<2>(text, form);
    return v ? std::optional(Size{(*v)[0], (*v)[1]}) : std::nullopt;
}

std::optional<Rect> rectFromExactString(const QString& text) {
    static const QRegularExpression form = exactForm(QStringLiteral("{{%1,%1},{%1,%1}}"));
    const auto v = exactNumbers<4>(text, form);
    return v ? std::optional(Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]}) : std::nullopt;
}
