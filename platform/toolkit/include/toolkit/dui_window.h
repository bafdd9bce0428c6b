// Native windows of the toolkit: CWindowWnd wraps one HWND, WindowImplBase
// builds a skinned window from its skin file.
#pragma once

#include <windows.h>

#include <string_view>

#include "toolkit/caption_drag.h"
#include "toolkit/dui_core.h"
#include "toolkit/dui_manager.h"
#include "win32/bound_window.h"

class CWindowWnd {
public:
    CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Registers the window class on first use and creates the window. The
    // window procedure binds this object at WM_NCCREATE; WM_CREATE (skin
    // loading and InitWindow for WindowImplBase) runs inside this call.
    HWND Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
                int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Disables the owner, runs the thread's message loop until this window
    // is destroyed or WM_QUIT arrives, then enables the owner again.
    UINT ShowModal();
    virtual void Close(UINT nRet = IDOK);
    // Centres on the owner, or on the work area of the window's monitor.
    void CenterWindow();
    // Sets the client area size (-1 keeps that dimension).
    void ResizeClient(int cx = -1, int cy = -1);
    void SetIcon(UINT nRes);
    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual const wchar_t* GetWindowClassName() const = 0;
    virtual const wchar_t* GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The last call for this object's window, after WM_NCDESTROY.
    virtual void OnFinalMessage(HWND hWnd) {}

public:
    // Declared after the operations above so the virtual table's slots come
    // in the toolkit's order: Close, class name, superclass, class style,
    // HandleMessage, OnFinalMessage, destructor.
    virtual ~CWindowWnd() = default;

protected:
    // Whether Create was asked for the default size (CW_USEDEFAULT width).
    bool IsDefaultSizeRequested() const { return m_bDefaultSize; }

    HWND m_hWnd = nullptr;

private:
    template <class Owner>
    friend LRESULT CALLBACK win32::BoundWindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static constexpr std::wstring_view kLogPrefix = L"[toolkit] ";

    bool RegisterWindowClass();
    bool RegisterSuperclass();
    // Every message of the window, bound to this object from WM_NCCREATE to
    // WM_NCDESTROY.
    LRESULT HandleWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    WNDPROC m_OldWndProc = ::DefWindowProcW;
    UINT m_nCloseCode = IDCANCEL;
    int m_nDispatchDepth = 0;
    bool m_bDefaultSize = false;
    bool m_bFinalPending = false;
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    virtual void InitWindow() {}
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    // Default click handling: "closebtn" closes the window, "minbtn"
    // minimises, "maxbtn" maximises and "restorebtn" restores it.
    virtual void OnClick(TNotifyUI& msg);

    DUI_DECLARE_MESSAGE_MAP()

protected:
    virtual CDuiString GetSkinFile() = 0;
    const wchar_t* GetWindowClassName() const override = 0;
    // Esc and Return: nothing by default (returns FALSE: not handled).
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

    CPaintManagerUI m_PaintManager;

private:
    toolkit::CaptionDrag m_CaptionDrag;

public:
    UINT GetClassStyle() const override;
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnWindowPosChanging(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Loads the skin (GetSkinFolder + GetSkinFile under the resource path),
    // attaches the control tree and calls InitWindow. When the skin cannot
    // be loaded it writes the file and the reason to the debug output and
    // fails the creation (Create then returns null).
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // WM_DPICHANGED: the window moved to a monitor of another DPI. The skin
    // is drawn at the new DPI (fonts, layout, corners) and the window takes
    // the rectangle Windows suggests, the same size in the skin's units.
    virtual LRESULT OnDpiChanged(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LONG GetStyle();

protected:
    // Declared last, so it takes the last slot of the virtual table, where
    // windows built against the toolkit's layout expect it. The folder is
    // joined to the resource path; empty for skins directly in it.
    virtual CDuiString GetSkinFolder() = 0;
};
