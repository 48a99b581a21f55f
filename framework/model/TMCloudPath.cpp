/*
 * Builds the puffy cloud outline. TMCloudCellSize turns a side and a wanted puff size into a cell
 * size. TMCloudOfCellsInRect lays ovals of that cell size along the sides of the rectangle and
 * fills the middle, all in one path. TMRandomizeRect shrinks each oval by a random amount, so
 * every call gives a different cloud for the same rectangle.
 */
#include "framework/model/TMCloudPath.h"

#include "platform/foundation/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Rect TMRandomizeRect(const Rect& r) {
    const int r1 = Random::random16();
    const int r2 = Random::random16();
    // Each side is inset by up to 5 % of the size. For example, a draw of 16384 on a rectangle 100
    // wide insets it horizontally by 100 × 0.05 × 16384 / 32767 ≈ 2.5.
    return insetRect(r, r.width() * 0.05f * float(std::abs(r1)) / 32767.0f,
                     r.height() * 0.05f * float(std::abs(r2)) / 32767.0f);
}

double TMCloudCellSize(double side, double puff) {
    // A side shorter than one puff still gets one, else the step is endless.
    const double cells = std::floor(side / puff);
    // The negated test also catches NaN, which comes from 0 / 0. For example, side 100 and puff 30
    // give 3 cells of 33.3, while side 20 and puff 30 give 0 cells and one cell of 20.
    if (!(cells >= 1))
        return side;
    return side / std::min(cells, kMaxCloudCellsPerSide);
}

BezierPath TMCloudOfCellsInRect(const Rect& r, double sx, double sy) {
    BezierPath path;
    const double W = r.width(), H = r.height();
    // The negated test rejects NaN sizes as well as zero or negative ones.
    if (!(W > 0 && H > 0 && sx > 0 && sy > 0))
        return path;
    // This caps the cells at kMaxCloudCellsPerSide. A side of 8000 with cells of 1 gets cells of
    // 7.8125.
    sx = std::max(sx, W / kMaxCloudCellsPerSide);
    sy = std::max(sy, H / kMaxCloudCellsPerSide);
    const double X = r.minX(), Y = r.minY(), maxX = X + W, maxY = Y + H;
    const double a = 0.75 * sx, b = 0.75 * sy;
    auto puff = [&path](double x, double y, double w, double h) {
        path.appendBezierPathWithOvalInRect(
            TMRandomizeRect(Rect(float(x), float(y), float(w), float(h))));
    };
    // The first and last cell of each side are skipped, and the corner puffs below cover them.
    for (double x = X + sx; x < maxX - sx - 1; x += sx) {
        puff(x, Y, sx, sy);
        puff(x, maxY - sy, sx, sy);
    }
    // A second row of ovals at three quarters of the cell size, shifted half their width, sits
    // just inside the outer row.
    for (double x = X + sx - a / 2; x < maxX - a - 1; x += sx) {
        puff(x, Y + 0.05 * sy, a, b);
        puff(x, maxY - b - 0.05 * sy, a, b);
    }
    for (double y = Y + sy; y < maxY - sy - 1; y += sy) {
        puff(X, y, sx, sy);
        puff(maxX - sx, y, sx, sy);
    }
    for (double y = Y + sy - b / 2; y < maxY - b - 1; y += sy) {
        puff(X + 0.05 * sx, y, a, b);
        puff(maxX - a - 0.05 * sx, y, a, b);
    }
    const double cw = 0.8 * sx, ch = 0.8 * sy;
    puff(X + 0.2 * sx, Y + 0.2 * sy, cw, ch);
    puff(X + 0.2 * sx, maxY - sy, cw, ch);
    puff(maxX - sx, Y + 0.2 * sy, cw, ch);
    puff(maxX - sx, maxY - sy, cw, ch);
    // The middle rectangle lies under the puffs, so the non-zero fill has no hole.
    path.appendBezierPathWithRect(insetRect(r, float(0.6 * sx), float(0.6 * sy)));
    return path;
}
