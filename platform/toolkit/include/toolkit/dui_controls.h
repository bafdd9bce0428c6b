// The control tree of a skinned window. Layout works on this tree alone and
// needs no window handle.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "toolkit/dui_string.h"

class CPaintManagerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual const wchar_t* GetClass() const;

    const CDuiString& GetName() const { return m_sName; }
    void SetName(const wchar_t* name) { m_sName = name; }
    const CDuiString& GetText() const { return m_sText; }
    virtual void SetText(const wchar_t* text);
    const CDuiString& GetToolTip() const { return m_sToolTip; }

    // The control's rectangle in the window's client coordinates.
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    const RECT& GetPos() const { return m_rcItem; }
    int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }

    // Layout hints from the skin, in its 96-DPI units (the layout draws them
    // at the manager's DPI): 0 means "take a share of the free space".
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedWidth(int cx) { m_cxyFixed.cx = cx; }
    void SetFixedHeight(int cy) { m_cxyFixed.cy = cy; }
    const RECT& GetPadding() const { return m_rcPadding; }
    void SetPadding(RECT rc) { m_rcPadding = rc; }
    // A floating control is placed at its "pos" relative to its parent and
    // takes no part in the parent's flow.
    bool IsFloat() const { return m_bFloat; }
    const RECT& GetFloatPos() const { return m_rcFloat; }

    bool IsVisible() const { return m_bVisible; }
    virtual void SetVisible(bool visible);
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled);

    // Applies one skin attribute ("name", "width", "bkcolor", ...).
    virtual void SetAttribute(const wchar_t* name, const wchar_t* value);

    CControlUI* GetParent() const { return m_pParent; }
    CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

    // Depth-first search by exact name; null when absent.
    virtual CControlUI* FindControlByName(const CDuiString& name);
    // The deepest visible control under the point, or null.
    virtual CControlUI* FindControlAt(POINT pt);
    // Whether mouse input over this control belongs to it (buttons) rather
    // than to the caption band beneath it.
    virtual bool IsInteractive() const { return false; }

    virtual void DoPaint(HDC hdc, const RECT& rcPaint);
    void Invalidate();

    // Mouse state changes sent by the paint manager.
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnButtonDown() {}
    // Returns true when the release completes a click.
    virtual bool OnButtonUp(bool inside) { return false; }

protected:
    // A length of the skin in pixels at the manager's DPI; without a manager
    // as it is.
    int Scaled(int value) const;
    RECT Scaled(const RECT& rc) const;
    SIZE Scaled(SIZE size) const;
    void PaintBackground(HDC hdc);
    // The item's rectangle less its text padding.
    RECT TextRect() const;
    void PaintText(HDC hdc, DWORD color);
    // The glyph (if any) and the text: with both, the glyph sits just
    // before the text and the pair is aligned as the text would be.
    void PaintGlyphAndText(HDC hdc, DWORD color);
    // Border with the skin's colour, size and roundness.
    void PaintBorder(HDC hdc, DWORD color);
    // Relays out the parent so that a change of size or visibility shows.
    void NeedParentUpdate();

    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sBkImage;
    // A vector icon drawn in the text colour ("close", "min", "max",
    // "restore", "fullscreen", "exitfullscreen", "bosskey", "sound",
    // "muted", "camera", "diamond").
    CDuiString m_sGlyph;
    RECT m_rcItem = {0, 0, 0, 0};
    RECT m_rcPadding = {0, 0, 0, 0};
    RECT m_rcFloat = {0, 0, 0, 0};
    RECT m_rcTextPadding = {0, 0, 0, 0};
    SIZE m_cxyFixed = {0, 0};
    SIZE m_cxyBorderRound = {0, 0};
    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwTextColor = 0xFF000000;
    DWORD m_dwDisabledTextColor = 0xFF808080;
    DWORD m_dwShadowColor = 0;
    int m_nBorderSize = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bFloat = false;
    CControlUI* m_pParent = nullptr;
    CPaintManagerUI* m_pManager = nullptr;
};

class CContainerUI : public CControlUI {
public:
    const wchar_t* GetClass() const override;
    // Takes ownership of the child.
    bool Add(CControlUI* control);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const;

    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    CControlUI* FindControlByName(const CDuiString& name) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoPaint(HDC hdc, const RECT& rcPaint) override;
    // Places floating children; a plain container stacks the rest on top of
    // each other, filling its inset rectangle.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

protected:
    RECT GetInsetRect() const;
    void SetFloatPos(CControlUI* child, const RECT& parent);

    std::vector<std::unique_ptr<CControlUI>> m_items;
    RECT m_rcInset = {0, 0, 0, 0};
    int m_iChildPadding = 0;
};

// Children from top to bottom; fixed heights first, the rest share what is left.
class CVerticalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetClass() const override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

// Children from left to right; fixed widths first, the rest share what is left.
class CHorizontalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetClass() const override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CLabelUI : public CControlUI {
public:
    const wchar_t* GetClass() const override;
    void DoPaint(HDC hdc, const RECT& rcPaint) override;
};

// A push button with normal, hot (pointer over it) and pushed looks. A press
// and release inside it sends a "click" notification to the window.
class CButtonUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void DoPaint(HDC hdc, const RECT& rcPaint) override;
    bool IsInteractive() const override { return true; }

    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown() override;
    bool OnButtonUp(bool inside) override;

    enum class State { Normal, Hot, Pushed };
    State GetState() const { return m_state; }

private:
    State m_state = State::Normal;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwHotBkColor2 = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwHotBorderColor = 0;
    CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage;
};
