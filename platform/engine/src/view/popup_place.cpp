/*
 * Turns a box in the page into a screen rectangle and fits a drop-down against such a rectangle.
 * PageScaleFor gives the scale that PageBoxToScreen needs, and its result can serve as the anchor
 * of PlaceDropDown, which settles the width, then the height and side, then the position. Nothing
 * is kept between calls.
 */
#include "view/popup_place.h"

#include <algorithm>
#include <cmath>

#include "win32/dpi.h"

namespace engine::view {

namespace {

LONG Floor(double v) { return static_cast<LONG>(std::floor(v)); }
LONG Ceil(double v) { return static_cast<LONG>(std::ceil(v)); }

}  // namespace

RECT PageBoxToScreen(const PageBox& box, POINT view_origin, double page_scale) {
    const double s = page_scale > 0 ? page_scale : 1.0;
    // At a scale of 1.5 a box from 10.5 to 20.5 spans 15.75 to 30.75 and becomes 15 to 31.
    return RECT{view_origin.x + Floor(box.left * s), view_origin.y + Floor(box.top * s),
                view_origin.x + Ceil(box.right * s), view_origin.y + Ceil(box.bottom * s)};
}

double PageScaleFor(HWND view) {
    return static_cast<double>(win32::SaneDpi(win32::DpiForWindow(view))) / win32::kDefaultDpi;
}

POINT PagePointToView(POINT css, UINT dpi) {
    dpi = win32::SaneDpi(dpi);
    return POINT{win32::ScaleToDpi(css.x, dpi), win32::ScaleToDpi(css.y, dpi)};
}

DropDownPlace PlaceDropDown(const RECT& anchor, SIZE wanted, int row_height, int frame_height,
                            const RECT& work) {
    const LONG work_w = work.right - work.left;
    const LONG work_h = work.bottom - work.top;
    // Capped at the work area's width, which also keeps the bounds of the clamp on `left` in
    // order.
    const LONG width = std::min(std::max(wanted.cx, anchor.right - anchor.left), work_w);
    const LONG row = std::max(row_height, 1);
    const LONG smallest = std::min<LONG>(frame_height + row, work_h);
    LONG height = std::clamp<LONG>(wanted.cy, smallest, work_h);

    const LONG below = work.bottom - anchor.bottom;
    const LONG above_room = anchor.top - work.top;
    DropDownPlace place;
    if (height > below) {
        place.above = above_room > below;
        const LONG room = std::max(place.above ? above_room : below, smallest);
        if (height > room) {
            // Whole rows only: a row cut in half would look like a fault.
            const LONG rows = std::max<LONG>((room - frame_height) / row, 1);
            // With 95 pixels of room, a frame of 2 and rows of 20, four rows fit and the height
            // becomes 82.
            height = std::min(frame_height + rows * row, work_h);
        }
    }
    LONG left = std::clamp<LONG>(anchor.left, work.left, work.right - width);
    LONG top = place.above ? anchor.top - height : anchor.bottom;
    // An anchor partly outside the work area would otherwise carry the list out with it; the list
    // may then cover the element.
    top = std::clamp<LONG>(top, work.top, work.bottom - height);
    place.rect = RECT{left, top, left + width, top + height};
    return place;
}

}  // namespace engine::view
