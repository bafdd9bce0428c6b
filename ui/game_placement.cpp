#include "ui/game_placement.h"

#include "ui/placement.h"
#include "win32/log.h"
#include "win32/wine.h"

namespace {

// Under Wine, a window kept maximised is maximised this long after it is
// first shown (see Restore).
constexpr UINT kMaximizeKeptMs = 200;

}  // namespace

void GamePlacementMemory::PlaceAtStart(HWND hwnd, settings::Store* store) {
    m_hWnd = hwnd;
    m_pSettings = store;
    if (m_pSettings != nullptr) {
        const std::optional<settings::GamePlacement>& saved = m_pSettings->values().game_window;
        if (saved && Restore(*saved)) return;
    }
    ShowCentered();
}

bool GamePlacementMemory::Restore(const settings::GamePlacement& saved) {
    const settings::WindowRect& n = saved.normal;
    const RECT r{n.x, n.y, n.x + n.width, n.y + n.height};
    // Kept under another monitor layout, or moved partly off the screen:
    // the window is centred as on a first run.
    if (!placement::FitsAMonitorsWorkArea(r)) return false;
    m_rcNormal = r;
    // Its normal rectangle first, which a restore returns it to; maximised
    // on that monitor after. (Not through SetWindowPlacement: Wine reads its
    // normal rectangle in other coordinates than Windows.)
    ::SetWindowPos(m_hWnd, HWND_TOP, r.left, r.top, n.width, n.height,
                   saved.maximized && !win32::RunningUnderWine() ? 0 : SWP_SHOWWINDOW);
    if (!saved.maximized) {
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    } else if (!win32::RunningUnderWine()) {
        ::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
    } else {
        // Under Wine the window manager decides: a window mapped maximised
        // is restored to the maximised size (the only one it saw), and a
        // maximise right after the window is mapped, before the manager has
        // taken it on, is undone. Shown normal, it is maximised once the
        // manager has it.
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        ::SetTimer(m_hWnd, kMaximizeKeptTimer, kMaximizeKeptMs, nullptr);
    }
    ::UpdateWindow(m_hWnd);
    return true;
}

void GamePlacementMemory::ShowCentered() {
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const POINT origin = placement::CenteredGameOrigin(workArea);
    const RECT r =
        placement::ClampToWorkArea(RECT{origin.x, origin.y, origin.x + placement::kGameWidth,
                                        origin.y + placement::kGameHeight},
                                   workArea);
    ::SetWindowPos(m_hWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW);
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    m_rcNormal = r;
    ::UpdateWindow(m_hWnd);
}

void GamePlacementMemory::OnMaximizeKeptTimer(const GameWindowState& state) {
    ::KillTimer(m_hWnd, kMaximizeKeptTimer);
    if (!state.bossHidden && !state.fullScreen && !::IsIconic(m_hWnd))
        ::ShowWindow(m_hWnd, SW_MAXIMIZE);
}

void GamePlacementMemory::Remember(const GameWindowState& state) {
    if (m_hWnd == nullptr || state.fullScreen || state.bossHidden || !::IsWindowVisible(m_hWnd) ||
        ::IsIconic(m_hWnd) || ::IsZoomed(m_hWnd))
        return;
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_rcNormal = rc;
}

void GamePlacementMemory::Save(const GameWindowState& state) {
    if (m_pSettings == nullptr || !m_rcNormal) return;
    bool maximized = ::IsZoomed(m_hWnd) != FALSE;
    if (state.fullScreen) {
        // As it was before full screen.
        maximized = state.maximizedBeforeFullScreen;
    } else if (::IsIconic(m_hWnd)) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof(wp);
        maximized = ::GetWindowPlacement(m_hWnd, &wp) && (wp.flags & WPF_RESTORETOMAXIMIZED);
    }
    const RECT& r = *m_rcNormal;
    m_pSettings->values().game_window = settings::GamePlacement{
        {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
         static_cast<int>(r.bottom - r.top)},
        maximized};
    m_pSettings->Save();
}
