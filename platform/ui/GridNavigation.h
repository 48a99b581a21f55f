#pragma once

#include "platform/foundation/PlatformExport.h"

#include <optional>

// A key's step through a grid of cells laid out row by row from the top left,
// the last row perhaps short: one cell, one row, a page of rows, or the first
// or last cell. A step never goes past either end; a row step into a last row
// that doesn't reach the column ends at the last cell.
enum class GridStep { Left, Right, Up, Down, PageUp, PageDown, Home, End };

namespace GridNavigation {

// The step of an arrow key, Home, End, Page Up or Page Down; none for another key.
LUMISK_PLATFORM_EXPORT std::optional<GridStep> stepForKey(int key);
// Whether the step goes toward the last cell.
LUMISK_PLATFORM_EXPORT bool isForward(GridStep step);
// The cell the step leads to from `from` among `count` cells in rows of
// `columns`, a page being `pageRows` rows; -1 without cells or columns.
LUMISK_PLATFORM_EXPORT int target(GridStep step, int from, int count, int columns, int pageRows);

} // namespace GridNavigation
