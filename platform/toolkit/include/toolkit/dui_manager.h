// The per-window paint manager: control tree, painting, mouse routing,
// notifications; and the process-wide resource settings. The skin builder
// that makes the control tree is in dui_builder.h.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "toolkit/dui_controls.h"
#include "toolkit/dui_core.h"
#include "toolkit/dui_string.h"

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Process-wide settings.
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    // The executable's folder, ending in a backslash.
    static CDuiString GetInstancePath();
    static void SetResourcePath(const wchar_t* path);
    static const CDuiString& GetResourcePath();

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWnd; }

    // Takes ownership of the root of the control tree.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot.get(); }
    CControlUI* FindControl(const wchar_t* pstrName) const;
    CControlUI* FindControl(POINT pt) const;

    bool AddNotifier(INotifyUI* notifier);
    bool AddMessageFilter(IMessageFilterUI* filter);
    void RemoveNotifier(INotifyUI* notifier);
    void RemoveMessageFilter(IMessageFilterUI* filter);
    void SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);

    // The display scale. Every length of a skin (sizes, positions, margins,
    // fonts, borders) is in 96-DPI units and drawn multiplied by this DPI:
    // the one of the window's monitor from Init on, 96 before (or what
    // SetDpi says, so a layout can be worked out without a window).
    UINT GetDpi() const { return m_uDpi; }
    // A new DPI (the window moved to another monitor): fonts are made anew
    // and a window's layout and round corners are redone.
    void SetDpi(UINT dpi);
    // A length of the skin, in pixels at the DPI.
    int Scale(int value) const;
    SIZE Scale(SIZE size) const;
    RECT Scale(const RECT& rc) const;

    // Window attributes from the skin's root element. The getters give
    // pixels at the DPI; the setters take the skin's 96-DPI units.
    SIZE GetInitSize() const { return Scale(m_szInitWindowSize); }
    void SetInitSize(int cx, int cy) { m_szInitWindowSize = {cx, cy}; }
    // Band at the top (in client coordinates from the edges) that drags the window.
    RECT GetCaptionRect() const { return Scale(m_rcCaption); }
    void SetCaptionRect(RECT rc) { m_rcCaption = rc; }
    RECT GetSizeBox() const { return Scale(m_rcSizeBox); }
    void SetSizeBox(RECT rc) { m_rcSizeBox = rc; }
    SIZE GetMinInfo() const { return Scale(m_szMinWindow); }
    // False when the skin says the window never maximises ("maximizable").
    bool IsMaximizable() const { return m_bMaximizable; }
    void SetMinInfo(int cx, int cy) { m_szMinWindow = {cx, cy}; }
    void SetWindowAttribute(const wchar_t* name, const wchar_t* value);

    // Fonts declared by the skin (`size`: pixel height at 96 DPI); -1
    // selects the default font. A font is made at the DPI.
    int AddFont(const wchar_t* face, int size, bool bold, bool isDefault);
    HFONT GetFont(int index) const;
    // Draws a PNG (or any image GDI+ decodes) from the resource path, scaled
    // smoothly to the rectangle; decoded once per window. From 120 DPI on a
    // "name@2x.png" beside "name.png" is drawn instead when the skin has one.
    // False when it cannot be read.
    bool DrawImage(HDC hdc, const CDuiString& file, const RECT& rc);
    // Window corners rounded by a region ("roundcorner"), in pixels: all
    // corners, or only the bottom ones when `bottomOnly`.
    SIZE GetRoundCorner() const { return Scale(m_szRoundCorner); }
    bool IsRoundBottomOnly() const { return m_bRoundBottomOnly; }
    // Lays the tree out on the window's client rectangle now.
    void UpdateLayout();
    // The control under the pointer and the one pressed (tests and hit tests).
    CControlUI* GetHotControl() const;

    void Invalidate();
    void Invalidate(const RECT& rc);
    void NeedUpdate() { m_bUpdateNeeded = true; }

    // Handles painting, sizing and mouse messages for the window. Returns
    // true (and the result in lRes) when it consumed the message.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Gives message filters of the window a message before dispatch.
    static bool TranslateMessage(const LPMSG pMsg);

private:
    void Paint(HDC hdc, const RECT& rcPaint);
    void OnPaintMessage();
    void OnSizeMessage();
    // The window's region from "roundcorner" at its size now.
    void ApplyRoundCorners();
    void OnMouseMoveMessage(POINT pt);
    void OnMouseLeaveMessage();
    void OnButtonDownMessage(POINT pt);
    void OnButtonUpMessage(POINT pt);
    void ShowToolTip(bool show);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    HWND m_hWnd = nullptr;
    std::unique_ptr<CControlUI> m_pRoot;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_filters;
    SIZE m_szInitWindowSize = {0, 0};
    SIZE m_szMinWindow = {0, 0};
    RECT m_rcCaption = {0, 0, 0, 0};
    RECT m_rcSizeBox = {0, 0, 0, 0};
    SIZE m_szRoundCorner = {0, 0};
    bool m_bRoundBottomOnly = false;
    bool m_bMaximizable = true;
    bool m_bUpdateNeeded = true;
    UINT m_uDpi = 96;
};
