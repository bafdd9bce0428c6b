// The drop-down bar of full-screen mode: slid up to its bottom row most of
// the time, down when the pointer touches it and for as long as the pointer
// is over it, and the way out of the mode.
#pragma once

#include "ui/skinned_window.h"

class CDuiFormFullScreen : public CXMLWnd {
public:
    static constexpr UINT_PTR kSlideTimer = 1;
    // Down this long at least, and this long after the pointer left it.
    static constexpr UINT kSlideDelayMs = 3000;

    // `owner`: the game window, which hears the player's keys and requests
    // from the bar, and that the bar is gone.
    explicit CDuiFormFullScreen(HWND owner) : CXMLWnd(L"FormFullScreen.xml"), m_hOwner(owner) {}
    ~CDuiFormFullScreen() override = default;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Closing the bar (Alt+F4 on it, the window manager) means leaving full
    // screen; the bar itself goes when the game window closes it.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    XMLWND_FORWARDING_OVERRIDES()

    DUI_DECLARE_MESSAGE_MAP()

private:
    void Slide(bool down);
    void SlideUp();
    void OnSlideTimer();
    void OnPointerLeft();
    bool PointerIsOver() const;
    void RequestExit();

    const HWND m_hOwner;
    bool m_bExpanded = false;
};
