// Placement arithmetic of the game window and the full-screen bar, apart
// from any window so it can be checked on its own. Divisions truncate
// toward zero; only the right and bottom edges of the work area are used
// where noted.
#pragma once

#include <windows.h>

namespace placement {

constexpr int kGameWidth = 1440;
constexpr int kGameHeight = 900;
constexpr int kBarWidth = 210;
constexpr int kBarHeight = 34;

// Top-left of the game window centred on the work area's right/bottom edges.
POINT CenteredGameOrigin(const RECT& workArea);

// `rect` moved (and, where it is larger, shrunk) onto the work area, so a
// window centred by the arithmetic above on a small screen keeps its title
// bar and its buttons where the player can reach them.
RECT ClampToWorkArea(const RECT& rect, const RECT& workArea);

// Normal rectangle for SetWindowPlacement that covers the whole screen
// (sw x sh): SetWindowPlacement reads it in work-area coordinates.
RECT FullScreenNormalRect(const RECT& workArea, int sw, int sh);

// The bar's rectangle when slid up (only its bottom row on screen) or down.
RECT BarSlideRect(const RECT& workArea, bool down);

// Where the bar first appears: centred at the top of a screen `sw` wide.
int BarInitialX(int sw);

// Whether all of `rect` lies on `workArea` (edges may touch its edges).
bool FitsWorkArea(const RECT& rect, const RECT& workArea);

// Whether all of `rect` lies on the work area of one of the monitors there
// are now: a place remembered from another monitor layout is not reused.
bool FitsAMonitorsWorkArea(const RECT& rect);

}  // namespace placement
