// The browser view's background: until the page has painted (and wherever a
// frame of the page does not cover the view) the view shows its parent's
// look, which the parent paints into the view's DC when asked
// (WM_PRINTCLIENT). On the native path the page's own window is not the
// view's to paint, so the look's colour is taken once and handed to the
// page's window as its background: what shows before its first frame and
// where it grows.
#include <algorithm>
#include <array>
#include <utility>

#include "view/log.h"
#include "view/window.h"
#include "win32/gdi.h"

namespace engine::view {
namespace {

// The parent is asked with a time limit: it belongs to another thread, and a
// parent that does not answer costs the plain background, not a hang.
constexpr UINT kParentLookTimeoutMs = 250;
// Sample points keep this far from the view's edges (a border of the
// parent's look may run along them).
constexpr int kSampleInset = 3;

}  // namespace

void BrowserViewWindow::DrawParentLook(HDC dc, const RECT& client) {
    // Composed off the screen and put there at once: the plain fill and the
    // parent's look drawn in turn into the window would each show, the
    // plain fill for as long as the parent's thread takes to answer.
    win32::UniqueMemoryDc mem(::CreateCompatibleDC(dc));
    win32::UniqueBitmap bitmap(::CreateCompatibleBitmap(dc, client.right, client.bottom));
    if (!mem || !bitmap) {
        ComposeParentLook(dc, client);
        return;
    }
    win32::SelectedObject selected(mem.get(), bitmap.get());
    ComposeParentLook(mem.get(), client);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, mem.get(), 0, 0, SRCCOPY);
}

void BrowserViewWindow::ComposeParentLook(HDC dc, const RECT& client) {
    HWND parent = ::GetParent(hwnd_);
    POINT origin{0, 0};
    if (parent) ::MapWindowPoints(hwnd_, parent, &origin, 1);
    // A parent that draws nothing of its own leaves the plain background.
    ::FillRect(dc, &client, background_.get());
    if (!parent) return;
    POINT old{};
    ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT,
                          SMTO_ABORTIFHUNG, kParentLookTimeoutMs, &answer);
    ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

void BrowserViewWindow::UseBackground(COLORREF colour) {
    if (colour == background_colour_ && background_) return;
    win32::UniqueBrush brush(::CreateSolidBrush(colour));
    if (!brush) return;
    background_colour_ = colour;
    background_ = std::move(brush);
}

void BrowserViewWindow::LendBackgroundToPage() {
    if (first_paint_.Open()) return;
    UseBackground(SampleParentLookColour());
    // Until the page has painted, Chromium draws the blank page it starts on,
    // and the page it loads before that page has a background of its own, in
    // the page's default colour: white. Frames of it still come after the
    // page's first paint (captured before it, or the last Chromium had when
    // the screencast restarts), and they are to look like the view.
    Send("Emulation.setDefaultBackgroundColorOverride", {{"color",
                                                          {{"r", GetRValue(background_colour_)},
                                                           {"g", GetGValue(background_colour_)},
                                                           {"b", GetBValue(background_colour_)},
                                                           {"a", 1}}}});
}

void BrowserViewWindow::TakeBackgroundFromPage() {
    // The page's own look from now on: one that sets no background of its
    // own is white, as it would be anywhere.
    Send("Emulation.setDefaultBackgroundColorOverride", nlohmann::json::object());
}

COLORREF BrowserViewWindow::SampleParentLookColour() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return background_colour_;
    win32::WindowDc screen(hwnd_);
    if (!screen) return background_colour_;
    win32::UniqueMemoryDc mem(::CreateCompatibleDC(screen.get()));
    win32::UniqueBitmap bitmap(::CreateCompatibleBitmap(screen.get(), w, h));
    if (!mem || !bitmap) return background_colour_;
    std::array<std::pair<COLORREF, int>, 8> seen{};
    size_t kinds = 0;
    {
        win32::SelectedObject selected(mem.get(), bitmap.get());
        ComposeParentLook(mem.get(), client);
        // Along the edges, where a loading look has its plain ground (its
        // words sit in the middle): the colour most of the points show.
        const int x0 = std::min(kSampleInset, w - 1), y0 = std::min(kSampleInset, h - 1);
        const int x1 = std::max(0, w - 1 - kSampleInset), y1 = std::max(0, h - 1 - kSampleInset);
        const POINT points[] = {{x0, y0},    {w / 2, y0}, {x1, y0},    {x0, h / 2},
                                {x1, h / 2}, {x0, y1},    {w / 2, y1}, {x1, y1}};
        for (const POINT& p : points) {
            const COLORREF c = ::GetPixel(mem.get(), p.x, p.y);
            if (c == CLR_INVALID) continue;
            auto it = std::find_if(seen.begin(), seen.begin() + kinds,
                                   [c](const auto& e) { return e.first == c; });
            if (it != seen.begin() + kinds) {
                ++it->second;
            } else {
                seen[kinds++] = {c, 1};
            }
        }
    }
    if (kinds == 0) return background_colour_;
    const auto most =
        std::max_element(seen.begin(), seen.begin() + kinds,
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most->first;
}

}  // namespace engine::view
