// Full-screen mode of the game window: the window over the whole screen
// without its frame, the drop-down bar over it (full_screen_bar.h), and the
// way back to the placement it had before. The page's own full screen
// (requestFullscreen) is this mode too: the page entering it enters the
// mode, as the title bar's button does; the page leaving it leaves the mode
// it entered; and leaving the mode by the player's hand (Esc, F11, the
// bar) takes the page out of its full screen as well.
#pragma once

#include <windows.h>

class CDuiFormFullScreen;

class FullScreenMode {
public:
    // What the mode asks of the window it puts in full screen.
    class Window {
    public:
        // A layout pass of the window as it is now.
        virtual void LayOutNow() = 0;
        // The keyboard to the window's page.
        virtual void GiveKeysToPage() = 0;
        // Takes the page out of its own full screen.
        virtual void EndPageFullScreen() = 0;

    protected:
        ~Window() = default;
    };

    // `windowedStyle`: the window's style outside the mode, given back when
    // it leaves.
    FullScreenMode(Window& window, DWORD windowedStyle);
    ~FullScreenMode() { CloseBar(); }
    FullScreenMode(const FullScreenMode&) = delete;
    FullScreenMode& operator=(const FullScreenMode&) = delete;

    bool Active() const { return m_bActive; }
    // Whether the window was maximised when it entered the mode.
    bool WasMaximized() const { return m_wpSaved.showCmd == SW_SHOWMAXIMIZED; }

    // Puts `hwnd` over the whole screen and opens the bar over it.
    void Enter(HWND hwnd);
    // Back to the placement from before, without the bar, and the page out
    // of its own full screen. Outside the mode (a request that came twice,
    // or from elsewhere) it does nothing.
    void Leave();
    // The page entered (true) or left (false) its own full screen. Entered
    // while the window is in the mode already, the mode is the player's:
    // the page leaving keeps it.
    void OnPageFullScreen(HWND hwnd, bool fullScreen);
    bool PageFullScreen() const { return m_bPageFullScreen; }
    // Part of each layout pass in the mode: the window in the mode's style
    // over the whole screen.
    void Cover();
    // The bar hides with the game (the boss key) and comes back with it.
    void ShowBar(bool show);
    // WM_FULLSCREEN_BAR_GONE: the bar `bar` is going, however it went.
    void OnBarGone(LPARAM bar);

private:
    bool OpenBar();
    void CloseBar();

    Window& m_window;
    const DWORD m_windowedStyle;
    HWND m_hWnd = nullptr;
    bool m_bActive = false;
    bool m_bPageFullScreen = false;  // the page is in its own full screen
    bool m_bEnteredForPage = false;  // the mode is there because the page asked
    WINDOWPLACEMENT m_wpSaved{};
    // There is one bar at most; it deletes itself with its window.
    CDuiFormFullScreen* m_pBar = nullptr;
};
