#include "ui/game_window.h"

#include <windowsx.h>

#include <initializer_list>

#include "browser/client_log.h"
#include "browser/window_messages.h"
#include "engine/cef_browser.h"
#include "ui/clear_cache.h"
#include "ui/log_folder.h"
#include "ui/page_focus.h"
#include "ui/placement.h"
#include "ui/start_url.h"
#include "ui/system_menu.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormGame, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormGame::OnClick)
DUI_END_MESSAGE_MAP()

namespace {

constexpr DWORD kGameStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;  // 0x96CF0000
constexpr DWORD kGameExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
// Where the page's browser is first made, in the skin's 96-DPI units; the
// first layout pass puts it in place.
constexpr RECT kBrowserCreateRect = {0, 32, 627, 406};

static_assert(kGameStyle == 0x96CF0000);

POINT ClientPoint(HWND hwnd, LPARAM screen) {
    POINT pt{GET_X_LPARAM(screen), GET_Y_LPARAM(screen)};
    ::ScreenToClient(hwnd, &pt);
    return pt;
}

}  // namespace

CDuiFormGame::CDuiFormGame(HWND owner, browser::WindowChannel& channel)
    : CXMLWnd(L"FormGame.xml"),
      m_hOwner(owner),
      m_pClient(new SimpleHandler(browser::PageRole::kGamePage, channel)),
      m_fullScreen(*this, kGameStyle) {}

CDuiFormGame::~CDuiFormGame() = default;

bool CDuiFormGame::CreateGameWindow(const std::wstring& url) {
    m_strUrl = url;
    m_bCreating = true;
    HWND hwnd = Create(m_hOwner, L"Tessarind", kGameStyle, kGameExStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    m_bCreating = false;
    if (hwnd == nullptr) return false;
    // Once the window is made: during its creation the system gives it its
    // own system menu and its place among the others.
    m_onTop.Configure(m_pSettings);
    m_onTop.AddToSystemMenu(hwnd);
    clear_cache::AddToSystemMenu(hwnd);
    sign_out::AddToSystemMenu(hwnd);
    log_folder::AddToSystemMenu(hwnd);
    system_menu::SetApartFromClose(hwnd);
    if (m_onTop.On()) m_onTop.Apply(hwnd);
    return true;
}

void CDuiFormGame::InitWindow() {
    CefBrowserSettings settings;
    settings.file_access_from_file_urls = STATE_ENABLED;
    settings.local_storage = STATE_ENABLED;

    CefWindowInfo info;
    info.SetAsChild(m_hWnd, m_PaintManager.Scale(kBrowserCreateRect));

    // Muted by the player in an earlier run: silent from the first sound.
    m_mute.Configure(m_pSettings);
    m_mute.PrepareClient(m_pClient.get());
    CefBrowserHost::CreateBrowser(info, m_pClient.get(), CefString(m_strUrl), settings, nullptr);

    const SIZE game = placement::GameSize(m_PaintManager.GetDpi());
    ResizeClient(game.cx, game.cy);
    m_pTopBg = m_PaintManager.FindControl(L"topBg");
    m_notice.Attach(m_hWnd, m_PaintManager.FindControl(L"pageNotice"));
    m_mute.Attach(m_PaintManager.FindControl(L"mutebtn"));
    m_shot.Configure(m_pSettings != nullptr ? &m_pSettings->values() : nullptr);
    m_shot.Attach(m_hWnd, m_PaintManager.FindControl(L"shotbtn"),
                  m_PaintManager.FindControl(L"pageNotice"));
    m_bossKeys.Configure(m_pSettings != nullptr ? &m_pSettings->values() : nullptr);
    m_placement.PlaceAtStart(m_hWnd, m_pSettings);
    UpdateLayout();
    m_bossKeys.RegisterSystemWide(m_hWnd);
}

void CDuiFormGame::OnBrowserReady() {
    // The engine reports the browser some time after InitWindow asked for
    // it, and until then each layout pass could only place the title bar.
    // Acted on once, for a browser that is really there: the message may
    // also come from another program, or come again.
    if (m_bBrowserTakenOn || page_focus::PageWindow(m_pClient.get()) == nullptr) return;
    m_bBrowserTakenOn = true;
    // The pass that ran before the browser existed left it at its creation
    // rectangle: put it in place now.
    if (CanLayout()) UpdateLayout();
    // Hidden by the boss key before its page came: the page is hidden too.
    if (m_bBossHidden) TellPageHidden(true);
    // The player entered the game to play it: the keys go to the page.
    if (::GetActiveWindow() == m_hWnd) GiveKeysToPage();
}

void CDuiFormGame::LayOutNow() {
    UpdateLayout();
    // Full screen put the window among the others; the windowed game is
    // back where the player keeps it.
    if (!m_fullScreen.Active() && m_onTop.On()) m_onTop.Apply(m_hWnd);
}

GameWindowState CDuiFormGame::State() const {
    return GameWindowState{m_fullScreen.Active(), m_bBossHidden, m_fullScreen.WasMaximized()};
}

void CDuiFormGame::UpdateLayout() {
    // Every pass ends by showing the window: never while the boss key hides it.
    if (m_bBossHidden) return;

    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    const bool fullScreen = m_fullScreen.Active();

    auto placeTopBg = [&] {
        if (m_pTopBg) m_pTopBg->SetPos(RECT{0, 0, w, m_pTopBg->GetHeight()});
    };

    if (fullScreen) {
        m_fullScreen.Cover();
    } else {
        placeTopBg();
    }

    CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser();
    HWND browserWnd = browser ? browser->GetHost()->GetWindowHandle() : nullptr;
    if (browserWnd != nullptr) {
        if (fullScreen) {
            ::MoveWindow(browserWnd, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                         ::GetSystemMetrics(SM_CYSCREEN), TRUE);
        } else {
            placeTopBg();
            const RECT page = placement::GameBrowserRect(SIZE{w, h}, m_PaintManager.GetDpi());
            ::MoveWindow(browserWnd, page.left, page.top, page.right - page.left,
                         page.bottom - page.top, TRUE);
        }
        ::UpdateWindow(m_hWnd);
    }

    // Only what the window draws itself is repainted: its title band, and
    // nothing in full screen, where the page covers it all. Under Wine a
    // repaint of the area beneath a page that draws into a window of its
    // own puts the game window's pixels over the page, and a page that is
    // not animating does not draw itself again.
    if (!fullScreen) {
        RECT band{0, 0, w, m_PaintManager.Scale(placement::kGameTitleBand)};
        ::InvalidateRect(m_hWnd, &band, TRUE);
    }
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::UpdateWindow(m_hWnd);
}

LRESULT CDuiFormGame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The system would hold the right button on the title band in a loop of
    // its own that looks for a caption it draws itself, which this window
    // has not, and swallow its release: the release opens the menu here.
    if (uMsg == WM_NCRBUTTONDOWN && wParam == HTCAPTION) return 0;
    // Alt+Space, here or passed on by the page: the system menu, from the
    // keyboard, as the system's caption would open it.
    if (const auto key = system_menu::KeyOf(uMsg, wParam, lParam); key != system_menu::Key::kNone) {
        if (key == system_menu::Key::kOpen) OpenSystemMenuByKeys();
        return 0;
    }
    // A "Saved" notice is a link to its folder, not part of the caption.
    if (uMsg == WM_NCHITTEST && m_shot.NoticeAt(ClientPoint(m_hWnd, lParam))) return HTCLIENT;
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_MOVE:
        case WM_SIZE:
            OnMovedOrSized(uMsg);
            break;
        case WM_ACTIVATE:
            // Both the system's activation and the deferred layout pass.
            if (CanLayout() && !m_bBossHidden && !m_fullScreen.Active()) UpdateLayout();
            OnActivated(wParam);
            break;
        case WM_SETFOCUS:
            // The window's own focus is the page's: its keys are the game's,
            // but for the system menu opened from the keyboard.
            if (!m_bKeysOnMenu) GiveKeysToPage();
            break;
        case WM_KEYDOWN:
            OnKeyDown(wParam, lParam);
            break;
        case WM_NCRBUTTONUP:
            if (wParam == HTCAPTION) OpenSystemMenu(lParam);
            break;
        case WM_HOTKEY:
            if (m_bossKeys.IsShortcutPress(wParam)) ToggleBossKey();
            break;
        case WM_FULLSCREEN_BAR_GONE:
            m_fullScreen.OnBarGone(lParam);
            break;
        case WM_EXIT_FULLSCREEN:
            m_fullScreen.Leave();
            break;
        case WM_BROWSER_READY:
            OnBrowserReady();
            break;
        case WM_PAGE_FULLSCREEN:
            OnPageFullScreen();
            break;
        case WM_PAGE_NOTICE:
            m_notice.Show(m_pClient->TakeNotice());
            break;
        case WM_SCREENSHOT:
            m_notice.Show(m_shot.OnMessage(wParam, lParam));
            break;
        case WM_LBUTTONUP:
            if (m_shot.NoticeAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
                m_shot.OpenFolder();
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_SIGN_OUT_CLEARED:
            OnSignOutPartDone(wParam);
            break;
        case WM_STYLECHANGING:
            // The window draws its own title bar; a style that brings back
            // the system caption (the windowed style restored after full
            // screen) must not give it a second one.
            if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
                reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew &= ~WS_CAPTION;
            }
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        default:
            // The icon's own messages, and the shell's restart.
            m_trayIcon.HandleMessage(uMsg, lParam);
            break;
    }
    return lRes;
}

void CDuiFormGame::OnMovedOrSized(UINT uMsg) {
    m_placement.Remember(State());
    if (uMsg == WM_MOVE) {
        if (CanLayout()) UpdateLayout();
        return;
    }
    if (CanLayout() && !m_fullScreen.Active()) UpdateLayout();
    // A deferred layout pass: a WM_ACTIVATE (WA_INACTIVE) posted to itself
    // runs once this size change has been fully handled.
    ::PostMessageW(m_hWnd, WM_ACTIVATE, 0, 0);
}

void CDuiFormGame::OpenSystemMenu(LPARAM at) {
    // The title band's right button: the system menu, with the player's
    // "Always on top" in it.
    system_menu::OpenAt(m_hWnd, POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)});
}

void CDuiFormGame::OpenSystemMenuByKeys() {
    if (m_bBossHidden || m_bKeysOnMenu) return;
    m_bKeysOnMenu = true;
    const int band = m_fullScreen.Active() ? 0 : m_PaintManager.Scale(placement::kGameTitleBand);
    system_menu::OpenByKeys(m_hWnd, band);
    m_bKeysOnMenu = false;
    // Closed with Esc or a choice: the keys are the game's again.
    GiveKeysToPage();
}

// Each feature's timer has an identifier of its own: two that met would
// end each other's waits (a notice that never went away, once).
constexpr bool AllDistinct(std::initializer_list<UINT_PTR> ids) {
    for (auto i = ids.begin(); i != ids.end(); ++i) {
        for (auto j = i + 1; j != ids.end(); ++j) {
            if (*i == *j) return false;
        }
    }
    return true;
}
static_assert(AllDistinct({TitleNotice::kTimer, BossKeyShortcuts::kReleaseTimer,
                           GamePlacementMemory::kMaximizeKeptTimer, sign_out::kDeadlineTimer,
                           ScreenshotTool::kTimer}),
              "the game window's timers need identifiers of their own");

void CDuiFormGame::OnTimer(WPARAM id) {
    if (id == GamePlacementMemory::kMaximizeKeptTimer) {
        m_placement.OnMaximizeKeptTimer(State());
    } else if (id == BossKeyShortcuts::kReleaseTimer) {
        m_bossKeys.OnReleaseTimer();
    } else if (id == TitleNotice::kTimer) {
        m_notice.OnTimer();
    } else if (id == sign_out::kDeadlineTimer) {
        ::KillTimer(m_hWnd, sign_out::kDeadlineTimer);
        if (m_signOut.GiveUp()) {
            ClientLog(L"sign out: the engine did not answer; the game closes all the same");
            FinishSignOut();
        }
    } else if (id == ScreenshotTool::kTimer) {
        m_notice.Show(m_shot.OnTimer());
    }
}

void CDuiFormGame::OnPageFullScreen() {
    // The message says only that something changed: the page's client
    // says what it is now.
    const bool wanted = m_pClient->PageWantsFullScreen();
    if (wanted && m_bBossHidden) {
        // Nobody sees the game: the page stays out of full screen.
        EndPageFullScreen();
        return;
    }
    m_fullScreen.OnPageFullScreen(m_hWnd, wanted);
}

void CDuiFormGame::EndPageFullScreen() {
    CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser();
    if (!browser) return;
    if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) host->ExitFullscreen(true);
}

void CDuiFormGame::OnDestroy() {
    m_placement.Save(State());
    m_bossKeys.UnregisterSystemWide();
    m_trayIcon.Remove();
}

void CDuiFormGame::OnActivated(WPARAM wParam) {
    // A real activation (not the deferred layout trigger this window posts
    // itself with WA_INACTIVE): the keyboard goes to the game page.
    if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0) return;
    GiveKeysToPage();
}

void CDuiFormGame::GiveKeysToPage() { page_focus::FocusPage(m_pClient.get()); }

void CDuiFormGame::OnKeyDown(WPARAM vk, LPARAM lParam) {
    // Keys pressed here or, passed on by the browser window, in the page.
    // Each acts once per press: a held key repeats (Windows and Wine mark
    // the repeats), and F11 held would go in and out of full screen, F5
    // reload, on every one.
    constexpr LPARAM kRepeat = 1 << 30;
    if ((lParam & kRepeat) != 0) return;
    if (m_bossKeys.IsShortcutKey(vk, lParam)) {
        ToggleBossKey();
    } else if (m_mute.IsShortcutKey(vk, lParam)) {
        m_mute.Toggle(m_pClient.get());
    } else if (m_shot.IsShortcutKey(vk, lParam)) {
        TakeScreenshot();
    } else if (vk == VK_ESCAPE) {
        m_fullScreen.Leave();
    } else if (vk == VK_F11) {
        if (m_fullScreen.Active()) {
            m_fullScreen.Leave();
        } else if (!m_bBossHidden) {
            m_fullScreen.Enter(m_hWnd);
        }
    } else if (page_focus::IsReloadKey(vk)) {
        page_focus::ReloadPage(m_pClient.get());
    }
}

LRESULT CDuiFormGame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (AlwaysOnTop::IsCommand(wParam)) {
        ToggleAlwaysOnTop();
        return 0;
    }
    if (clear_cache::IsCommand(wParam)) {
        ClearCacheAndReload();
        return 0;
    }
    if (log_folder::IsCommand(wParam)) {
        OpenLogFolder();
        return 0;
    }
    if (sign_out::IsCommand(wParam)) {
        SignOut();
        return 0;
    }
    // The system's own Alt+Space menu (SC_KEYMENU with a space): the
    // client opens it itself, on the window's keys.
    if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == L' ') return 0;
    // Every system command (minimise, maximise, restore, move) is followed by
    // a deferred layout pass, once it has run.
    if (m_pTopBg != nullptr) ::PostMessageW(m_hWnd, WM_ACTIVATE, 0, 0);
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CDuiFormGame::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"closebtn") {
        PostGameClosed();
    } else if (name == L"bosskeybtn") {
        HideToTray();
    } else if (name == L"fullscreenbtn") {
        m_fullScreen.Enter(m_hWnd);
    } else if (name == L"mutebtn") {
        m_mute.Toggle(m_pClient.get());
    } else if (name == L"shotbtn") {
        TakeScreenshot();
    }
    WindowImplBase::OnClick(msg);
}

void CDuiFormGame::PostGameClosed(WPARAM how) {
    if (m_bClosedPosted || m_hOwner == nullptr) return;
    m_bClosedPosted = true;
    ::PostMessageW(m_hOwner, WM_GAME_CLOSED, how, 0);
}

void CDuiFormGame::ToggleBossKey() {
    if (m_bBossHidden) {
        ReturnFromTray();
    } else {
        HideToTray();
    }
}

bool CDuiFormGame::HideToTray() {
    // Hidden without an icon there would be no way back to the game.
    if (!m_trayIcon.Add(m_hWnd)) {
        ClientLog(L"the notification-area icon could not be added; the game stays on screen");
        return false;
    }
    m_bBossHidden = true;
    if (m_fullScreen.Active()) m_fullScreen.ShowBar(false);
    ShowWindow(false);
    // The page as in a minimised browser: it stops drawing and its sound,
    // its timers and connections go on.
    TellPageHidden(true);
    return true;
}

void CDuiFormGame::ReturnFromTray() {
    m_bBossHidden = false;
    TellPageHidden(false);
    // Back as it was hidden: maximised stays maximised (a "show normal"
    // would restore it), full screen comes back with its bar.
    ::ShowWindow(m_hWnd, ::IsZoomed(m_hWnd) ? SW_SHOWMAXIMIZED : SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    if (m_fullScreen.Active()) m_fullScreen.ShowBar(true);
    m_trayIcon.Remove();
    GiveKeysToPage();
}

void CDuiFormGame::TellPageHidden(bool hidden) {
    CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser();
    if (!browser) return;
    if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) host->WasHidden(hidden);
}

void CDuiFormGame::BringToFront() {
    if (m_bBossHidden) {
        ReturnFromTray();
        return;
    }
    if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
}

void CDuiFormGame::ReturnToGame() {
    // The icon may have been clicked while its menu was open.
    if (m_bBossHidden) ReturnFromTray();
}

void CDuiFormGame::ClearCacheAndReload() { clear_cache::Run(m_pClient.get()); }

void CDuiFormGame::OpenLogFolder() { log_folder::Open(); }
void CDuiFormGame::SignOut() {
    // A second request while one is asked or cleared is nothing.
    if (!m_signOut.Begin()) return;
    if (!m_signOut.Answer(sign_out::Confirm(m_hWnd))) return;
    std::wstring gameNow;
    if (CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser()) {
        if (CefRefPtr<CefFrame> frame = browser->GetMainFrame()) gameNow = frame->GetURL();
    }
    ClientLog(L"sign out: the cookies and the sites' stored data are cleared");
    if (!sign_out::StartClearing(m_hWnd, WM_SIGN_OUT_CLEARED, m_signOut.Serial(),
                                 sign_out::SitesOf(m_strUrl, gameNow, kStartUrl))) {
        ClientLog(L"sign out: no engine to clear anything; the player stays signed in");
        m_signOut.Abandon();
        return;
    }
    ::SetTimer(m_hWnd, sign_out::kDeadlineTimer, sign_out::kDeadlineMs, nullptr);
}

void CDuiFormGame::OnSignOutPartDone(WPARAM serial) {
    if (m_signOut.PartDone(serial)) FinishSignOut();
}

void CDuiFormGame::FinishSignOut() {
    ::KillTimer(m_hWnd, sign_out::kDeadlineTimer);
    // As when the player leaves the game, the login window told to show
    // the login page afresh: the session it would have entered with is gone.
    PostGameClosed(kGameClosedSignedOut);
    Close();
}

void CDuiFormGame::ExitClient() {
    // The login window ends the client, the game window with it.
    if (m_hOwner != nullptr) ::PostMessageW(m_hOwner, WM_EXIT_CLIENT, 0, 0);
}

void CDuiFormGame::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    if (m_bCreating) return;
    // However the window went (close button, Alt+F4, the taskbar), the login
    // window must hear that the game is over.
    PostGameClosed();
    delete this;
}
