/*
 * Draws the toolkit's basic shapes on a device context: fills, gradients, borders, text and line
 * icons. Colours are ARGB values with alpha in the top byte. Opaque square shapes go through GDI,
 * which is quicker but knows no alpha; translucent or rounded ones go through GDI+, and a rounded
 * opaque gradient is shared between the two. EnsureGdiplus has to run before anything takes the
 * GDI+ route. Apart from that one start, nothing is kept between calls.
 */
#include "render.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <optional>

#include "debug_line.h"
#include "win32/unique_handle.h"
#include "win32/gdi.h"

namespace toolkit {
namespace {

Gdiplus::Color ToColor(DWORD argb) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)); }

// A rectangle path with elliptic corners of the given size.
void AddRoundRect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, SIZE round) {
    // The corner size is that of the full ellipse, so each arc covers half of it in either
    // direction. Limiting it to the rectangle keeps arcs from crossing: a corner 40 wide on a
    // rectangle 30 wide becomes 30, and the two arcs meet in the middle.
    float w = std::min(static_cast<float>(round.cx), r.Width);
    float h = std::min(static_cast<float>(round.cy), r.Height);
    if (w <= 0 || h <= 0) {
        path.AddRectangle(r);
        return;
    }
    // Angles run clockwise from the positive x axis, so 180 to 270 is the top left corner. GDI+
    // joins consecutive arcs with straight lines; going round in this order yields the edges, and
    // closing the figure adds the left one.
    path.AddArc(r.X, r.Y, w, h, 180, 90);
    path.AddArc(r.X + r.Width - w, r.Y, w, h, 270, 90);
    path.AddArc(r.X + r.Width - w, r.Y + r.Height - h, w, h, 0, 90);
    path.AddArc(r.X, r.Y + r.Height - h, w, h, 90, 90);
    path.CloseFigure();
}

bool IsOpaque(DWORD argb) { return (argb >> 24) == 0xFF; }

// The channels are taken apart because GDI's COLORREF stores red in the lowest byte, while ARGB
// has blue there. An empty or inverted rectangle draws nothing, which DrawBorder relies on.
void FillOpaque(HDC hdc, const RECT& rc, DWORD argb) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    win32::UniqueBrush brush(
        ::CreateSolidBrush(RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)));
    if (brush) ::FillRect(hdc, &rc, brush.get());
}

Gdiplus::Rect ToRect(const RECT& rc) {
    return Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// A vertical gradient from `top` to `bottom` over `rc`.
void GradientOpaque(HDC hdc, const RECT& rc, DWORD top, DWORD bottom) {
    auto vertex = [](LONG x, LONG y, DWORD argb) {
        TRIVERTEX v{};
        v.x = x;
        v.y = y;
        // Vertex channels have 16 bits, so each byte moves to the upper half: 0x80 becomes 0x8000.
        v.Red = static_cast<COLOR16>(((argb >> 16) & 0xFF) << 8);
        v.Green = static_cast<COLOR16>(((argb >> 8) & 0xFF) << 8);
        v.Blue = static_cast<COLOR16>((argb & 0xFF) << 8);
        v.Alpha = 0xFF00;
        return v;
    };
    TRIVERTEX v[2] = {vertex(rc.left, rc.top, top), vertex(rc.right, rc.bottom, bottom)};
    // Names the two vertices that span the rectangle: 0 is the upper left corner, 1 the lower
    // right.
    GRADIENT_RECT r{0, 1};
    ::GradientFill(hdc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
}

// Saves a DC's state (its clip among it) and restores it when done.
class SavedDc {
public:
    explicit SavedDc(HDC hdc) : hdc_(hdc), saved_(::SaveDC(hdc)) {}
    ~SavedDc() {
        // SaveDC returns 0 on failure, and then there is no state to restore.
        if (saved_) ::RestoreDC(hdc_, saved_);
    }
    // A copy would restore the same state twice.
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;

private:
    HDC hdc_;
    int saved_;
};

void PrepareGraphics(Gdiplus::Graphics& g) {
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // With the half-pixel offset, whole coordinates fall on the borders between pixels, so a
    // rectangle from 10 to 20 covers exactly pixels 10 to 19.
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
}

}  // namespace

// Can be called from any thread and any number of times; GDI+ is started by the first call. A
// failed start is logged and not tried again.
void EnsureGdiplus() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept for the life of the process: GDI+ objects may live in static
        // caches until exit.
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
            DebugLine(L"GdiplusStartup failed");
    });
}

// Fills `rc` with one colour, or with a vertical gradient when `color2` is neither 0 nor equal to
// `color`. A corner size with either side at 0 or below means square corners.
void FillRect(HDC hdc, const RECT& rc, DWORD color, DWORD color2, SIZE round) {
    if ((color >> 24) == 0 && (color2 >> 24) == 0) return;
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const bool square = round.cx <= 0 || round.cy <= 0;
    if (square && IsOpaque(color) && (color2 == 0 || color2 == color)) {
        // A plain opaque rectangle (most backgrounds, whole windows among
        // them) is GDI's job: the anti-aliased path costs far more and
        // covers exactly the same pixels.
        FillOpaque(hdc, rc, color);
        return;
    }
    const bool gradient = color2 != 0 && color2 != color;
    std::optional<Gdiplus::Region> corners;
    if (gradient && IsOpaque(color) && IsOpaque(color2)) {
        // GDI+ works out a gradient pixel by pixel, GDI's GradientFill in
        // one sweep. GDI fills the shape up to its corners; the corners
        // keep their anti-aliased edge from the path below, which then
        // draws nothing else.
        if (square) {
            GradientOpaque(hdc, rc, color, color2);
            return;
        }
        // The size of a box that holds one corner, which is half the ellipse rounded up: a corner
        // 7 wide needs (7 + 1) / 2 = 4 columns. Rounding down would leave part of the curve to the
        // GDI fill, with a jagged edge.
        const LONG cw = (std::min<LONG>(round.cx, rc.right - rc.left) + 1) / 2;
        const LONG ch = (std::min<LONG>(round.cy, rc.bottom - rc.top) + 1) / 2;
        const RECT boxes[4] = {{rc.left, rc.top, rc.left + cw, rc.top + ch},
                               {rc.right - cw, rc.top, rc.right, rc.top + ch},
                               {rc.left, rc.bottom - ch, rc.left + cw, rc.bottom},
                               {rc.right - cw, rc.bottom - ch, rc.right, rc.bottom}};
        {
            // The clip set here has to be gone before the Graphics object below is created from
            // the same DC, or the corners could not be drawn. The end of this block restores it.
            SavedDc saved(hdc);
            win32::UniqueRegion body(::CreateRectRgnIndirect(&rc));
            for (const RECT& box : boxes) {
                win32::UniqueRegion cut(::CreateRectRgnIndirect(&box));
                ::CombineRgn(body.get(), body.get(), cut.get(), RGN_DIFF);
            }
            ::ExtSelectClipRgn(hdc, body.get(), RGN_AND);
            // The gradient runs over the full rectangle although the corners are clipped away, so
            // its colours match those GDI+ gives the corners row by row.
            GradientOpaque(hdc, rc, color, color2);
        }
        // The GDI+ pass is limited to the four boxes cut out of the body above, so the two passes
        // do not paint the same pixels.
        corners.emplace(ToRect(boxes[0]));
        for (int i = 1; i < 4; ++i) corners->Union(ToRect(boxes[i]));
    }
    Gdiplus::Graphics g(hdc);
    PrepareGraphics(g);
    // Square edges lie on whole pixels, where smoothing would add only cost.
    if (square) g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    // Intersecting keeps the clip the DC already had, as RGN_AND does for the body.
    if (corners) g.SetClip(&*corners, Gdiplus::CombineModeIntersect);
    Gdiplus::RectF r(static_cast<float>(rc.left), static_cast<float>(rc.top),
                     static_cast<float>(rc.right - rc.left),
                     static_cast<float>(rc.bottom - rc.top));
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, r, round);
    if (gradient) {
        // The brush spans one pixel more on each side so that its edges do
        // not wrap around into the fill.
        Gdiplus::RectF span(r.X, r.Y - 1, r.Width, r.Height + 2);
        Gdiplus::LinearGradientBrush brush(span, ToColor(color), ToColor(color2),
                                           Gdiplus::LinearGradientModeVertical);
        brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        g.FillPath(&brush, &path);
    } else {
        Gdiplus::SolidBrush brush(ToColor(color));
        g.FillPath(&brush, &path);
    }
}

// Draws a frame of width `size` that lies wholly inside `rc`.
void DrawBorder(HDC hdc, const RECT& rc, DWORD color, int size, SIZE round) {
    if (size <= 0 || (color >> 24) == 0) return;
    if ((round.cx <= 0 || round.cy <= 0) && IsOpaque(color)) {
        // The four edges, each `size` wide, inside the rectangle.
        const LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
        if (w <= 0 || h <= 0) return;
        // A border thicker than the rectangle is limited to its shorter side. On a rectangle 6
        // high, size 10 becomes 6: the top strip fills everything, and the side strips come out
        // inverted and are skipped.
        const LONG s = std::min<LONG>(size, std::min(w, h));
        FillOpaque(hdc, {rc.left, rc.top, rc.right, rc.top + s}, color);
        FillOpaque(hdc, {rc.left, rc.bottom - s, rc.right, rc.bottom}, color);
        // The side strips leave out the rows already covered by the top and bottom ones.
        FillOpaque(hdc, {rc.left, rc.top + s, rc.left + s, rc.bottom - s}, color);
        FillOpaque(hdc, {rc.right - s, rc.top + s, rc.right, rc.bottom - s}, color);
        return;
    }
    Gdiplus::Graphics g(hdc);
    PrepareGraphics(g);
    // A pen draws half its width on each side of the path, so the path moves in by that half. With
    // size 3 and a left edge at 10 the path runs at 11.5 and the line covers 10 to 13.
    float half = size / 2.0f;
    Gdiplus::RectF r(rc.left + half, rc.top + half, rc.right - rc.left - 2 * half,
                     rc.bottom - rc.top - 2 * half);
    if (r.Width <= 0 || r.Height <= 0) return;
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, r, round);
    Gdiplus::Pen pen(ToColor(color), static_cast<float>(size));
    g.DrawPath(&pen, &path);
}

// Draws one text with DrawTextW's `style` flags; an ampersand is drawn as it is. GDI text has no
// transparency: alpha 0 draws nothing, and any other alpha draws the solid colour.
void DrawText(HDC hdc, const RECT& rc, const wchar_t* text, DWORD color, HFONT font, UINT style) {
    if (!text || !*text || (color >> 24) == 0) return;
    // DrawTextW takes a rectangle it may write to, so it gets a copy.
    RECT r = rc;
    win32::SelectedObject sel(
        hdc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    ::DrawTextW(hdc, text, -1, &r, style | DT_NOPREFIX);
}

// Draws one of the built-in icons, chosen by name, at the centre of `rc`. `scale` is 1 at 96 DPI,
// and 0 or less counts as 1. False means that the name is empty or unknown and nothing was drawn.
bool DrawGlyph(HDC hdc, const RECT& rc, const wchar_t* glyph, DWORD color, float scale) {
    if (!glyph || !*glyph) return false;
    if (scale <= 0) scale = 1.0f;
    Gdiplus::Graphics g(hdc);
    PrepareGraphics(g);
    Gdiplus::Pen pen(ToColor(color), 1.4f * scale);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    // Icons are drawn in a box 10 x 10 at 96 DPI at the centre of the
    // control; the offsets below are in that box's units.
    float cx = (rc.left + rc.right) / 2.0f, cy = (rc.top + rc.bottom) / 2.0f;
    const float u = scale;
    // Half the side of the box: at scale 1.5 this is 7.5, which makes the box 15 x 15.
    float s = 5.0f * u;
    float l = cx - s, t = cy - s, r = cx + s, b = cy + s;
    if (wcscmp(glyph, L"close") == 0) {
        g.DrawLine(&pen, l, t, r, b);
        g.DrawLine(&pen, r, t, l, b);
    } else if (wcscmp(glyph, L"min") == 0) {
        g.DrawLine(&pen, l, cy + u, r, cy + u);
    } else if (wcscmp(glyph, L"max") == 0) {
        g.DrawRectangle(&pen, l, t, 2 * s, 2 * s);
    } else if (wcscmp(glyph, L"restore") == 0) {
        // At scale 1 the front window is a 7 x 7 square at the lower left. The four lines add only
        // those parts of the rear window, shifted 3 right and up, that the front one does not
        // cover.
        const float k = 3 * u;
        g.DrawRectangle(&pen, l, t + k, 2 * s - k, 2 * s - k);
        g.DrawLine(&pen, l + k, t + k, l + k, t);
        g.DrawLine(&pen, l + k, t, r, t);
        g.DrawLine(&pen, r, t, r, b - k);
        g.DrawLine(&pen, r, b - k, r - k, b - k);
    } else if (wcscmp(glyph, L"fullscreen") == 0 || wcscmp(glyph, L"exitfullscreen") == 0) {
        // Both names share this branch; the first letter tells them apart.
        bool out = glyph[0] == L'f';
        const float k = 3.5f * u;
        // Four corner brackets, pointing outwards (enter) or inwards (exit).
        const float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
        for (const auto& c : corners) {
            // The signs point from the corner towards the centre, so the same code serves all four
            // corners.
            float dx = (c[0] < cx) ? 1.0f : -1.0f, dy = (c[1] < cy) ? 1.0f : -1.0f;
            // At scale 1 and the top left corner, entering starts at the corner itself with arms
            // 3.5 long running inwards along the edges. Leaving starts 3.5 inside, with the arms
            // running back out to the edges.
            float x = out ? c[0] : c[0] + dx * k, y = out ? c[1] : c[1] + dy * k;
            float hx = out ? dx * k : -dx * k, vy = out ? dy * k : -dy * k;
            g.DrawLine(&pen, x, y, x + hx, y);
            g.DrawLine(&pen, x, y, x, y + vy);
        }
    } else if (wcscmp(glyph, L"diamond") == 0) {
        Gdiplus::PointF pts[4] = {{cx, t}, {r, cy}, {cx, b}, {l, cy}};
        // Fades from the given colour at the top to the same colour with alpha 0x90 at the bottom,
        // whatever alpha was passed in.
        Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(cx, t), Gdiplus::PointF(cx, b),
                                           ToColor(color),
                                           ToColor((color & 0x00FFFFFF) | 0x90000000));
        g.FillPolygon(&brush, pts, 4);
    } else if (wcscmp(glyph, L"sound") == 0 || wcscmp(glyph, L"muted") == 0) {
        // A speaker, with its sound (two arcs) or struck out (a cross).
        Gdiplus::PointF speaker[6] = {{l, cy - 2},    {l + 3, cy - 2}, {l + 6, t + 1},
                                      {l + 6, b - 1}, {l + 3, cy + 2}, {l, cy + 2}};
        g.DrawPolygon(&pen, speaker, 6);
        if (glyph[0] == L's') {
            g.DrawArc(&pen, l + 4.0f, cy - 3.0f, 5.0f, 6.0f, -60.0f, 120.0f);
            g.DrawArc(&pen, l + 4.0f, cy - 5.5f, 8.0f, 11.0f, -60.0f, 120.0f);
        } else {
            g.DrawLine(&pen, r - 3, cy - 2, r + 1, cy + 2);
            g.DrawLine(&pen, r + 1, cy - 2, r - 3, cy + 2);
        }
    } else if (wcscmp(glyph, L"camera") == 0) {
        // A camera: its body, the lens, the viewfinder's bump on top.
        g.DrawRectangle(&pen, l, t + 2.5f * u, 2 * s, 2 * s - 3.5f * u);
        g.DrawEllipse(&pen, cx - 2.2f * u, cy - 0.9f * u, 4.4f * u, 4.4f * u);
        // Three strokes form the bump: up from the body's top edge, across, and down again.
        g.DrawLine(&pen, cx - 2.0f * u, t + 2.5f * u, cx - 1.0f * u, t + 0.8f * u);
        g.DrawLine(&pen, cx - 1.0f * u, t + 0.8f * u, cx + 1.0f * u, t + 0.8f * u);
        g.DrawLine(&pen, cx + 1.0f * u, t + 0.8f * u, cx + 2.0f * u, t + 2.5f * u);
    } else if (wcscmp(glyph, L"bosskey") == 0) {
        // An eye with a slash: hide the game.
        Gdiplus::GraphicsPath eye;
        // Two curves, the upper lid from left to right and the lower one back. Their control
        // points lie 6 units from the middle line, but such a curve covers only three quarters of
        // that distance, so the lids reach 4.5 units and stay inside the box's height.
        eye.AddBezier(l - u, cy, cx - 2 * u, t - u, cx + 2 * u, t - u, r + u, cy);
        eye.AddBezier(r + u, cy, cx + 2 * u, b + u, cx - 2 * u, b + u, l - u, cy);
        g.DrawPath(&pen, &eye);
        g.DrawEllipse(&pen, cx - 1.8f * u, cy - 1.8f * u, 3.6f * u, 3.6f * u);
        g.DrawLine(&pen, l, b, r, t);
    } else {
        return false;
    }
    return true;
}

}  // namespace toolkit
