// CControlUI, CLabelUI and CButtonUI: attributes, painting, mouse states.
#include <algorithm>
#include <cwchar>

#include "attributes.h"
#include "render.h"
#include "toolkit/dui_controls.h"
#include "toolkit/dui_manager.h"
#include "debug_line.h"
#include "win32/gdi.h"

using namespace toolkit;

CControlUI::CControlUI() = default;
CControlUI::~CControlUI() = default;

const wchar_t* CControlUI::GetClass() const { return L"Control"; }

// Without a manager there is no DPI to go by, so lengths of the skin are taken as pixels one to
// one. The other two overloads follow the same rule.
int CControlUI::Scaled(int value) const { return m_pManager ? m_pManager->Scale(value) : value; }

RECT CControlUI::Scaled(const RECT& rc) const { return m_pManager ? m_pManager->Scale(rc) : rc; }

SIZE CControlUI::Scaled(SIZE size) const { return m_pManager ? m_pManager->Scale(size) : size; }

// Only repaints; the layout is not run again, so the control keeps its size whatever the length of
// the text.
void CControlUI::SetText(const wchar_t* text) {
    m_sText = text;
    Invalidate();
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // An inverted rectangle collapses to an empty one at its left or top edge: left 10 and right 4
    // become 10 and 10. Later code can thus rely on sizes that are not negative.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // Invalidate works on m_rcItem, so it is called once for the area being left and again, after
    // the assignment, for the area now taken.
    if (bNeedInvalidate) Invalidate();
    m_rcItem = rc;
    if (bNeedInvalidate) Invalidate();
}

// A hidden child takes no part in its parent's layout, so a change has to place the siblings
// again, not just repaint. Setting the same value again costs nothing.
void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    m_bVisible = visible;
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    Invalidate();
}

// Giving the parent its own rectangle once more makes it lay out its children again. A control
// without a parent asks the manager instead.
void CControlUI::NeedParentUpdate() {
    if (m_pParent)
        m_pParent->SetPos(m_pParent->GetPos());
    else if (m_pManager)
        m_pManager->NeedUpdate();
    // The layouts place their children without invalidating them, so the repaint is requested here
    // for all that may have moved.
    if (m_pManager) m_pManager->Invalidate();
}

// Both pointers are borrowed. Containers override this to pass the manager on to their children.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    m_pManager = manager;
    m_pParent = parent;
}

CControlUI* CControlUI::FindControlByName(const CDuiString& name) {
    return m_sName == name ? this : nullptr;
}

// PtInRect leaves out the right and bottom edges: a control from 0 to 10 is hit at 9 but not at
// 10, so neighbours that share an edge are never both hit. A disabled control is still found.
CControlUI* CControlUI::FindControlAt(POINT pt) {
    return (m_bVisible && ::PtInRect(&m_rcItem, pt)) ? this : nullptr;
}

void CControlUI::Invalidate() {
    // A control that has no width yet, such as one not laid out, has nothing to repaint.
    if (m_pManager && m_rcItem.right > m_rcItem.left) m_pManager->Invalidate(m_rcItem);
}

// Stores one attribute of the skin; name and value must not be null. A number, rectangle or colour
// that cannot be parsed leaves the field as it was. The fields are written directly, with no
// repaint or layout, so a change made after the layout shows only once something else triggers
// one.
void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    auto color = [&](DWORD& out) {
        if (auto c = ParseColor(value))
            out = *c;
        else
            DebugLine((std::wstring(L"bad colour for ") + name + L": " + value).c_str());
    };
    if (wcscmp(name, L"name") == 0) {
        m_sName = value;
    } else if (wcscmp(name, L"text") == 0) {
        m_sText = value;
    } else if (wcscmp(name, L"tooltip") == 0) {
        m_sToolTip = value;
    } else if (wcscmp(name, L"width") == 0) {
        if (auto v = ParseInt(value)) m_cxyFixed.cx = *v;
    } else if (wcscmp(name, L"height") == 0) {
        if (auto v = ParseInt(value)) m_cxyFixed.cy = *v;
    } else if (wcscmp(name, L"padding") == 0) {
        if (auto v = ParseRect(value)) m_rcPadding = *v;
    } else if (wcscmp(name, L"textpadding") == 0) {
        if (auto v = ParseRect(value)) m_rcTextPadding = *v;
    } else if (wcscmp(name, L"pos") == 0) {
        // With left 10, top 10, right -10 and bottom 40, the height is fixed at 30 while the width
        // stays as it was, since the right edge depends on the parent. Setting pos does not make
        // the control float; that is a separate attribute.
        if (auto v = ParseRect(value)) {
            m_rcFloat = *v;
            // A position also fixes the size unless an edge is measured
            // from the other side of the parent.
            if (v->left >= 0 && v->right > v->left) m_cxyFixed.cx = v->right - v->left;
            if (v->top >= 0 && v->bottom > v->top) m_cxyFixed.cy = v->bottom - v->top;
        }
    } else if (wcscmp(name, L"float") == 0) {
        m_bFloat = ParseBool(value);
    } else if (wcscmp(name, L"visible") == 0) {
        m_bVisible = ParseBool(value);
    } else if (wcscmp(name, L"enabled") == 0) {
        m_bEnabled = ParseBool(value);
    } else if (wcscmp(name, L"bkcolor") == 0) {
        color(m_dwBackColor);
    } else if (wcscmp(name, L"bkcolor2") == 0) {
        color(m_dwBackColor2);
    } else if (wcscmp(name, L"glyph") == 0) {
        m_sGlyph = value;
    } else if (wcscmp(name, L"bkimage") == 0) {
        m_sBkImage = value;
    } else if (wcscmp(name, L"bordercolor") == 0) {
        color(m_dwBorderColor);
    } else if (wcscmp(name, L"bordersize") == 0) {
        if (auto v = ParseInt(value)) m_nBorderSize = *v;
    } else if (wcscmp(name, L"borderround") == 0) {
        if (auto v = ParseSize(value)) m_cxyBorderRound = *v;
    } else if (wcscmp(name, L"textcolor") == 0) {
        color(m_dwTextColor);
    } else if (wcscmp(name, L"disabledtextcolor") == 0) {
        color(m_dwDisabledTextColor);
    } else if (wcscmp(name, L"shadowcolor") == 0) {
        color(m_dwShadowColor);
    } else if (wcscmp(name, L"font") == 0) {
        if (auto v = ParseInt(value)) m_iFont = *v;
    } else if (wcscmp(name, L"align") == 0) {
        m_uTextStyle = ParseAlign(value, m_uTextStyle);
    } else {
        // Derived classes test their own names first and send the rest down here, so only a name
        // that no level knows is logged, with the class of the actual control.
        DebugLine((std::wstring(L"unknown attribute ") + name + L" of " + GetClass()).c_str());
    }
}

void CControlUI::PaintBackground(HDC hdc) {
    // The image is drawn after the fill and covers it, so the colours show only where the image
    // leaves them visible.
    toolkit::FillRect(hdc, m_rcItem, m_dwBackColor, m_dwBackColor2, Scaled(m_cxyBorderRound));
    if (!m_sBkImage.IsEmpty() && m_pManager) m_pManager->DrawImage(hdc, m_sBkImage, m_rcItem);
}

void CControlUI::PaintBorder(HDC hdc, DWORD color) {
    // A border of the skin never thins away to nothing at a low DPI.
    const int size = m_nBorderSize > 0 ? std::max(1, Scaled(m_nBorderSize)) : 0;
    toolkit::DrawBorder(hdc, m_rcItem, color, size, Scaled(m_cxyBorderRound));
}

RECT CControlUI::TextRect() const {
    const RECT pad = Scaled(m_rcTextPadding);
    return {m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
}

void CControlUI::PaintText(HDC hdc, DWORD color) {
    if (m_sText.IsEmpty()) return;
    RECT rc = TextRect();
    HFONT font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
    // At least one pixel, or the shadow would lie exactly under the text when scaling rounds the
    // offset down to 0.
    const int offset = std::max(1, Scaled(1));
    // The top byte of a colour is its alpha; at zero there is no shadow. The shadow is drawn first
    // so that the text lies over it.
    if ((m_dwShadowColor >> 24) != 0) {
        RECT shadow = {rc.left + offset, rc.top + offset, rc.right + offset, rc.bottom + offset};
        toolkit::DrawText(hdc, shadow, m_sText, m_dwShadowColor, font, m_uTextStyle);
    }
    toolkit::DrawText(hdc, rc, m_sText, m_bEnabled ? color : m_dwDisabledTextColor, font,
                      m_uTextStyle);
}

// Without a glyph this is plain PaintText, and a glyph without text gets the whole text rectangle.
// With both, glyph, gap and text are placed as one row, which the alignment moves as a unit.
void CControlUI::PaintGlyphAndText(HDC hdc, DWORD color) {
    if (m_sGlyph.IsEmpty()) {
        PaintText(hdc, color);
        return;
    }
    DWORD glyphColor = m_bEnabled ? color : m_dwDisabledTextColor;
    const int box = Scaled(16), gap = Scaled(8);
    // Skins are written for 96 DPI, so 144 DPI gives a scale of 1.5.
    const float scale = m_pManager ? m_pManager->GetDpi() / 96.0f : 1.0f;
    RECT inner = TextRect();
    if (m_sText.IsEmpty()) {
        toolkit::DrawGlyph(hdc, inner, m_sGlyph, glyphColor, scale);
        return;
    }
    HFONT font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
    int textWidth = 0;
    {
        // GetTextExtentPoint32W measures with the font selected into the DC, so the font of the
        // text has to be in place first or the row would be misplaced.
        win32::SelectedObject sel(
            hdc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
        SIZE sz = {};
        ::GetTextExtentPoint32W(hdc, m_sText, m_sText.GetLength(), &sz);
        textWidth = sz.cx;
    }
    // At 96 DPI a text 60 wide makes a row of 16 + 8 + 60 = 84. Centred between 0 and 200 it
    // starts at (200 - 84) / 2 = 58, so the glyph spans 58 to 74 and the text starts at 82.
    int total = box + gap + textWidth;
    int left = inner.left;
    if (m_uTextStyle & DT_CENTER)
        left = (inner.left + inner.right - total) / 2;
    else if (m_uTextStyle & DT_RIGHT)
        left = inner.right - total;
    RECT glyph = {left, inner.top, left + box, inner.bottom};
    toolkit::DrawGlyph(hdc, glyph, m_sGlyph, glyphColor, scale);
    RECT rc = {left + box + gap, inner.top, inner.right, inner.bottom};
    // The row is already aligned as a whole; keeping the centre or right flag would shift the text
    // a second time, away from its glyph.
    UINT style = (m_uTextStyle & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    const int offset = std::max(1, Scaled(1));
    if ((m_dwShadowColor >> 24) != 0) {
        RECT shadow = {rc.left + offset, rc.top + offset, rc.right + offset, rc.bottom + offset};
        toolkit::DrawText(hdc, shadow, m_sText, m_dwShadowColor, font, style);
    }
    toolkit::DrawText(hdc, rc, m_sText, m_bEnabled ? color : m_dwDisabledTextColor, font, style);
}

// Skips a control that lies outside the area to paint. Visibility is not tested here: the parent
// container does that before it calls.
void CControlUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    RECT tmp;
    if (!::IntersectRect(&tmp, &rcPaint, &m_rcItem)) return;
    PaintBackground(hdc);
    PaintBorder(hdc, m_dwBorderColor);
}

const wchar_t* CLabelUI::GetClass() const { return L"Label"; }

void CLabelUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    RECT tmp;
    if (!::IntersectRect(&tmp, &rcPaint, &m_rcItem)) return;
    PaintBackground(hdc);
    PaintBorder(hdc, m_dwBorderColor);
    PaintGlyphAndText(hdc, m_dwTextColor);
}

const wchar_t* CButtonUI::GetClass() const { return L"Button"; }

// Handles the colours and images of the button's states and leaves all other names to the label. A
// colour that cannot be parsed keeps the earlier value.
void CButtonUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    auto color = [&](DWORD& out) {
        if (auto c = ParseColor(value)) out = *c;
    };
    if (wcscmp(name, L"hotbkcolor") == 0) {
        color(m_dwHotBkColor);
    } else if (wcscmp(name, L"hotbkcolor2") == 0) {
        color(m_dwHotBkColor2);
    } else if (wcscmp(name, L"pushedbkcolor") == 0) {
        color(m_dwPushedBkColor);
    } else if (wcscmp(name, L"hottextcolor") == 0) {
        color(m_dwHotTextColor);
    } else if (wcscmp(name, L"pushedtextcolor") == 0) {
        color(m_dwPushedTextColor);
    } else if (wcscmp(name, L"hotbordercolor") == 0) {
        color(m_dwHotBorderColor);
    } else if (wcscmp(name, L"normalimage") == 0) {
        m_sNormalImage = value;
    } else if (wcscmp(name, L"hotimage") == 0) {
        m_sHotImage = value;
    } else if (wcscmp(name, L"pushedimage") == 0) {
        m_sPushedImage = value;
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CButtonUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    RECT tmp;
    if (!::IntersectRect(&tmp, &rcPaint, &m_rcItem)) return;
    // Each state falls back to the look of the state below it.
    DWORD bk = m_dwBackColor, bk2 = m_dwBackColor2;
    DWORD text = m_dwTextColor, border = m_dwBorderColor;
    const CDuiString* image = &m_sNormalImage;
    // This step runs for Pushed as well, so a pushed button starts from the hot look and then
    // replaces only what has a pushed value. A colour of 0 counts as not set.
    if (m_state != State::Normal && m_bEnabled) {
        // Both background colours change together, so the second colour of the normal look is
        // never mixed with the first colour of the hot one.
        if (m_dwHotBkColor) bk = m_dwHotBkColor, bk2 = m_dwHotBkColor2;
        if (m_dwHotTextColor) text = m_dwHotTextColor;
        if (m_dwHotBorderColor) border = m_dwHotBorderColor;
        if (!m_sHotImage.IsEmpty()) image = &m_sHotImage;
    }
    if (m_state == State::Pushed && m_bEnabled) {
        if (m_dwPushedBkColor) bk = m_dwPushedBkColor, bk2 = 0;
        if (m_dwPushedTextColor) text = m_dwPushedTextColor;
        if (!m_sPushedImage.IsEmpty()) image = &m_sPushedImage;
    }
    toolkit::FillRect(hdc, m_rcItem, bk, bk2, Scaled(m_cxyBorderRound));
    if (!m_sBkImage.IsEmpty() && m_pManager) m_pManager->DrawImage(hdc, m_sBkImage, m_rcItem);
    if (!image->IsEmpty() && m_pManager) m_pManager->DrawImage(hdc, *image, m_rcItem);
    PaintBorder(hdc, border);
    PaintGlyphAndText(hdc, text);
}

void CButtonUI::OnMouseEnter() {
    // A pushed button stays pushed when the mouse comes back over it.
    if (m_state == State::Normal) m_state = State::Hot;
    Invalidate();
}

void CButtonUI::OnMouseLeave() {
    // Leaving does not end a press: the state stays Pushed, and OnButtonUp decides by where the
    // button is released.
    if (m_state == State::Hot) m_state = State::Normal;
    Invalidate();
}

void CButtonUI::OnButtonDown() {
    if (!m_bEnabled) return;
    m_state = State::Pushed;
    Invalidate();
}

// Returns true for a completed click: pressed on this control, released inside it and still
// enabled. The old state is read first because the next line overwrites it.
bool CButtonUI::OnButtonUp(bool inside) {
    bool wasPushed = m_state == State::Pushed;
    m_state = inside ? State::Hot : State::Normal;
    Invalidate();
    return wasPushed && inside && m_bEnabled;
}
