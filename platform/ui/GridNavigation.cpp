/*
 * Maps navigation keys to grid steps and computes the cell index a step reaches in a row-major
 * grid of count cells, clamping at both ends.
 */
#include "platform/ui/GridNavigation.h"

#include <Qt>
#include <algorithm>

namespace GridNavigation {

std::optional<GridStep> stepForKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        return GridStep::Left;
    case Qt::Key_Right:
        return GridStep::Right;
    case Qt::Key_Up:
        return GridStep::Up;
    case Qt::Key_Down:
        return GridStep::Down;
    case Qt::Key_PageUp:
        return GridStep::PageUp;
    case Qt::Key_PageDown:
        return GridStep::PageDown;
    case Qt::Key_Home:
        return GridStep::Home;
    case Qt::Key_End:
        return GridStep::End;
    default:
        return std::nullopt;
    }
}

bool isForward(GridStep step) {
    return step == GridStep::Right || step == GridStep::Down || step == GridStep::PageDown ||
           step == GridStep::End;
}

int target(GridStep step, int from, int count, int columns, int pageRows) {
    const int last = count - 1;
    // No cells, or columns of zero or less, answer -1 before anything divides by columns.
    if (columns <= 0 || last < 0)
        return -1;
    // An out-of-range start is clamped first, so a step from -5 acts as a step from 0.
    from = std::clamp(from, 0, last);
    const auto rowsAway = [&](int rows) {
        // The row is clamped to the grid's rows, and the column is kept unless the target row is
        // short. With count 10 and columns 4, Down from 5 reaches 9, while Down from 7 would reach
        // 11 and is capped at 9.
        const int row = std::clamp(from / columns + rows, 0, last / columns);
        return std::min(row * columns + from % columns, last);
    };
    // pageRows of zero or less counts as one row.
    const int page = std::max(1, pageRows);
    switch (step) {
    case GridStep::Left:
        return std::max(0, from - 1);
    case GridStep::Right:
        return std::min(last, from + 1);
    case GridStep::Up:
        return rowsAway(-1);
    case GridStep::Down:
        return rowsAway(1);
    case GridStep::PageUp:
        return rowsAway(-page);
    case GridStep::PageDown:
        return rowsAway(page);
    case GridStep::Home:
        return 0;
    case GridStep::End:
        return last;
    }
    // Reached only for a value outside the enum.
    return from;
}

} // namespace GridNavigation
