// A short notice in the game window's title band (a download saved or
// refused): its text for kShowMs, then gone. A newer notice replaces the
// one showing and starts the time anew. The text is the browser client's
// (browser/download_notice.h), already fit for the band. The label stays in
// the band's layout, empty between notices: a change of its text repaints
// the label alone, where a change of the layout would repaint the whole
// window, the page's part of it included.
#pragma once

#include <windows.h>

#include <string>

class CControlUI;

class TitleNotice {
public:
    // The window's timer for it (not the game window's other timers:
    // placement 3, boss key 4).
    static constexpr UINT_PTR kTimer = 5;
    static constexpr UINT kShowMs = 5000;

    TitleNotice() = default;
    TitleNotice(const TitleNotice&) = delete;
    TitleNotice& operator=(const TitleNotice&) = delete;

    // The window and its label for the notice (null: the skin has none,
    // and notices show nowhere).
    void Attach(HWND hwnd, CControlUI* label);
    // Shows `text`; empty text shows nothing.
    void Show(const std::wstring& text);
    // WM_TIMER with kTimer.
    void OnTimer();
    bool Showing() const { return m_bShowing; }

private:
    HWND m_hWnd = nullptr;
    CControlUI* m_pLabel = nullptr;
    bool m_bShowing = false;
};
