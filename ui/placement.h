// Placement arithmetic of the game window, the full-screen bar and the login
// page host, apart from any window so it can be checked on its own.
// Divisions truncate toward zero; only the right and bottom edges of the
// work area are used where noted. Sizes are given in the skins' 96-DPI
// units and scaled to a DPI here (win32/dpi.h), to the nearest pixel.
#pragma once

#include <windows.h>

namespace placement {

constexpr int kGameWidth = 1440;
constexpr int kGameHeight = 900;
// The game window's title band above its page, and the border around the
// page (FormGame.xml: 1 pixel; the page leaves 2 on the left and bottom).
constexpr int kGameTitleBand = 32;
constexpr int kBarWidth = 210;
constexpr int kBarHeight = 34;
// The login page host: its offset from the login window's top-left and its
// size, the page frame of FormLogin.xml.
constexpr POINT kPageHostOffset = {497, 287};
constexpr SIZE kPageHostSize = {610, 390};

// The game window's and the bar's size in pixels at `dpi`.
SIZE GameSize(UINT dpi);
SIZE BarSize(UINT dpi);

// Top-left of a game window `game` in size centred on the work area's
// right/bottom edges.
POINT CenteredGameOrigin(const RECT& workArea, SIZE game);

// `rect` moved (and, where it is larger, shrunk) onto the work area, so a
// window centred by the arithmetic above on a small screen keeps its title
// bar and its buttons where the player can reach them.
RECT ClampToWorkArea(const RECT& rect, const RECT& workArea);

// The game page's rectangle in a game window's client area of `client`
// size, at `dpi`: below the title band, inside the window's border.
RECT GameBrowserRect(SIZE client, UINT dpi);

// Normal rectangle for SetWindowPlacement that covers the whole screen
// (sw x sh): SetWindowPlacement reads it in work-area coordinates.
RECT FullScreenNormalRect(const RECT& workArea, int sw, int sh);

// The bar's rectangle (`bar` in size) when slid up (only its bottom row on
// screen) or down.
RECT BarSlideRect(const RECT& workArea, bool down, SIZE bar);

// Where a bar `barWidth` wide first appears: centred at the top of a screen
// `sw` wide.
int BarInitialX(int sw, int barWidth);

// The login page host's rectangle over a login window whose top-left is at
// `owner`, drawn at `ownerDpi`: the same spot of the login skin at any scale.
RECT PageHostRect(POINT owner, UINT ownerDpi);

// A window rectangle kept at `fromDpi`, for a monitor at `toDpi`: the same
// top-left (screen pixels stay where they are), the size as large in the
// skin's units, so a window neither grows nor shrinks from run to run.
RECT RescaledRect(const RECT& rect, UINT fromDpi, UINT toDpi);

// Whether all of `rect` lies on `workArea` (edges may touch its edges).
bool FitsWorkArea(const RECT& rect, const RECT& workArea);

// Whether all of `rect` lies on the work area of one of the monitors there
// are now: a place remembered from another monitor layout is not reused.
bool FitsAMonitorsWorkArea(const RECT& rect);

}  // namespace placement
