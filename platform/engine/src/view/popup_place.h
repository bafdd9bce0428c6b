// Where a page's popup widget goes on the screen: the element's box in the
// page, mapped to the screen at the view's place, and the drop-down placed
// against it inside the monitor's work area. Pure arithmetic.
#pragma once

#include <windows.h>

namespace engine::view {

// A box in the page's CSS pixels, relative to the top-left of the main
// frame's viewport (what DevTools' box model gives).
struct PageBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The one mapping from the page to the screen: the page's viewport starts
// at the view's client origin (`view_origin`, screen pixels) on both frame
// paths, and one CSS pixel is `page_scale` screen pixels (the view's
// DPI/96, PageScaleFor). Rounded outwards, so the box covers every pixel
// the element touches.
RECT PageBoxToScreen(const PageBox& box, POINT view_origin, double page_scale);
// A CSS pixel's size in the view's pixels: the page is laid out at the
// DPI of the monitor `view` is on, on both frame paths.
double PageScaleFor(HWND view);
// A point of the page (CSS pixels) in the view's pixels at `dpi`, to the
// nearest pixel.
POINT PagePointToView(POINT css, UINT dpi);

// A drop-down of `wanted` size (its frame included) for an element at
// `anchor`: below it, left edges together, at least as wide as the
// element. Where the work area has no room below but more above, above it;
// where neither side has room, on the side with more and shortened to it,
// by whole rows of `row_height` above the `frame_height` the frame takes
// (never less than one row). Then kept inside `work`.
struct DropDownPlace {
    RECT rect{};
    bool above = false;
};
DropDownPlace PlaceDropDown(const RECT& anchor, SIZE wanted, int row_height, int frame_height,
                            const RECT& work);

}  // namespace engine::view
