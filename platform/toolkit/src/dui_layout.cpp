// Containers and the two flow layouts. Everything here works on rectangles
// alone, so the layout can be exercised without a window. The skin's
// lengths are scaled to the manager's DPI as they are used (Scaled): the
// DPI is the one input besides the rectangle.
#include <cwchar>

#include "attributes.h"
#include "toolkit/dui_controls.h"
#include "toolkit/dui_manager.h"

using namespace toolkit;

namespace {

// Visible children that take part in the flow.
template <typename Items>
std::vector<CControlUI*> FlowItems(const Items& items) {
    std::vector<CControlUI*> out;
    for (const auto& item : items)
        if (item->IsVisible() && !item->IsFloat()) out.push_back(item.get());
    return out;
}

// Splits `free` pixels among `count` flexible items: the first ones get the
// rounding remainder so that the shares add up exactly.
int Share(int free, int count, int index) {
    // Sharing 10 pixels among 3 items gives 4, 3 and 3. When the fixed items already need more
    // than there is, free is negative and the flexible ones get 0.
    if (count <= 0 || free <= 0) return 0;
    return free / count + (index < free % count ? 1 : 0);
}

}  // namespace

const wchar_t* CContainerUI::GetClass() const { return L"Container"; }

// Takes ownership of the control and links it to this container and its manager; null is refused.
// The new child has no place until the next SetPos.
bool CContainerUI::Add(CControlUI* control) {
    if (!control) return false;
    m_items.emplace_back(control);
    control->SetManager(m_pManager, this);
    return true;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

// Tests the container's own names first and leaves the others to the base class.
void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (wcscmp(name, L"inset") == 0) {
        if (auto v = ParseRect(value)) m_rcInset = *v;
    } else if (wcscmp(name, L"childpadding") == 0) {
        if (auto v = ParseInt(value)) m_iChildPadding = *v;
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    // Passing the manager down keeps a whole subtree on one manager, also when it is detached with
    // null.
    for (auto& item : m_items) item->SetManager(manager, this);
}

// Searches itself first and then each child in depth, in order of insertion, so with duplicate
// names the first one in the skin is found.
CControlUI* CContainerUI::FindControlByName(const CDuiString& name) {
    if (m_sName == name) return this;
    for (auto& item : m_items)
        if (CControlUI* found = item->FindControlByName(name)) return found;
    return nullptr;
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
    // Testing the own bounds first means that a part of a child sticking out of the container
    // cannot be hit.
    if (!m_bVisible || !::PtInRect(&m_rcItem, pt)) return nullptr;
    // Later children are painted on top, so they are hit first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (CControlUI* found = (*it)->FindControlAt(pt)) return found;
    return this;
}

void CContainerUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    RECT tmp;
    if (!::IntersectRect(&tmp, &rcPaint, &m_rcItem)) return;
    PaintBackground(hdc);
    for (auto& item : m_items)
        if (item->IsVisible()) item->DoPaint(hdc, rcPaint);
    // Drawn after the children so that they cannot cover the border.
    PaintBorder(hdc, m_dwBorderColor);
}

RECT CContainerUI::GetInsetRect() const {
    const RECT inset = Scaled(m_rcInset);
    return {m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
            m_rcItem.bottom - inset.bottom};
}

void CContainerUI::SetFloatPos(CControlUI* child, const RECT& parent) {
    // Negative coordinates count from the parent's right or bottom edge.
    // Each edge is scaled on its own, so that two controls that share an
    // edge in the skin still share it at any DPI.
    RECT f = Scaled(child->GetFloatPos());
    // In a parent from 0 to 400, a left of -110 and a right of -10 give 290 and 390. Zero counts
    // from the left or top, so the far edge itself cannot be written as a coordinate.
    auto x = [&](LONG v) { return v < 0 ? parent.right + v : parent.left + v; };
    auto y = [&](LONG v) { return v < 0 ? parent.bottom + v : parent.top + v; };
    RECT rc = {x(f.left), y(f.top), x(f.right), y(f.bottom)};
    // A fixed width takes over when the edges give no usable one: left 10, right 0 and a width of
    // 80 end up as 10 to 90 at 96 DPI.
    if (rc.right <= rc.left && child->GetFixedWidth() > 0)
        rc.right = rc.left + Scaled(child->GetFixedWidth());
    if (rc.bottom <= rc.top && child->GetFixedHeight() > 0)
        rc.bottom = rc.top + Scaled(child->GetFixedHeight());
    child->SetPos(rc, false);
}

// Each child outside the float group gets the same inner area, less its own padding, so children
// overlap instead of following one another. A fixed size is measured from the top left corner of
// that area.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = GetInsetRect();
    for (auto& item : m_items) {
        // A hidden child keeps its old rectangle; showing it runs this layout again through
        // NeedParentUpdate.
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            // Floats are measured against the full rectangle of the container, not the inset one.
            SetFloatPos(item.get(), m_rcItem);
            continue;
        }
        const RECT pad = Scaled(item->GetPadding());
        RECT r = {inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                  inner.bottom - pad.bottom};
        if (item->GetFixedWidth() > 0) r.right = r.left + Scaled(item->GetFixedWidth());
        if (item->GetFixedHeight() > 0) r.bottom = r.top + Scaled(item->GetFixedHeight());
        item->SetPos(r, false);
    }
}

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

// Works in two passes: the first adds up paddings, fixed heights and gaps, the second places the
// items and shares out the rest. With an inner height of 100, a gap of 5, one item fixed at 20 and
// two flexible ones, 30 is used and 70 is free, so the items span 0 to 20, 25 to 60 and 65 to 100.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = GetInsetRect();
    std::vector<CControlUI*> flow = FlowItems(m_items);
    const int gap = Scaled(m_iChildPadding);
    int used = 0, flexible = 0;
    for (CControlUI* item : flow) {
        const RECT pad = Scaled(item->GetPadding());
        used += pad.top + pad.bottom;
        if (item->GetFixedHeight() > 0)
            used += Scaled(item->GetFixedHeight());
        else
            ++flexible;
    }
    // Gaps lie only between items. The test for an empty flow matters because size() - 1 is
    // unsigned and would wrap around.
    if (!flow.empty()) used += gap * static_cast<int>(flow.size() - 1);
    int free = (inner.bottom - inner.top) - used;
    int y = inner.top, index = 0;
    for (CControlUI* item : flow) {
        const RECT pad = Scaled(item->GetPadding());
        // The index advances only for flexible items, since Share is evaluated just for those; it
        // must count them alone for the remainder to go to the first ones.
        int h = item->GetFixedHeight() > 0 ? Scaled(item->GetFixedHeight())
                                           : Share(free, flexible, index++);
        int left = inner.left + pad.left;
        int right = item->GetFixedWidth() > 0 ? left + Scaled(item->GetFixedWidth())
                                              : inner.right - pad.right;
        y += pad.top;
        item->SetPos({left, y, right, y + h}, false);
        y += h + pad.bottom + gap;
    }
    // Floats take no room in the flow and are placed on their own.
    for (auto& item : m_items)
        if (item->IsVisible() && item->IsFloat()) SetFloatPos(item.get(), m_rcItem);
}

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

// The same two passes as the vertical layout, along the width. With 101 pixels free, two flexible
// items get 51 and 50, so the row fills the inner area exactly.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = GetInsetRect();
    std::vector<CControlUI*> flow = FlowItems(m_items);
    const int gap = Scaled(m_iChildPadding);
    int used = 0, flexible = 0;
    for (CControlUI* item : flow) {
        const RECT pad = Scaled(item->GetPadding());
        used += pad.left + pad.right;
        if (item->GetFixedWidth() > 0)
            used += Scaled(item->GetFixedWidth());
        else
            ++flexible;
    }
    if (!flow.empty()) used += gap * static_cast<int>(flow.size() - 1);
    int free = (inner.right - inner.left) - used;
    int x = inner.left, index = 0;
    for (CControlUI* item : flow) {
        const RECT pad = Scaled(item->GetPadding());
        int w = item->GetFixedWidth() > 0 ? Scaled(item->GetFixedWidth())
                                          : Share(free, flexible, index++);
        int top = inner.top + pad.top;
        // Across the flow an item fills the inner height less its padding, unless it has a fixed
        // height, which then counts from the top.
        int bottom = item->GetFixedHeight() > 0 ? top + Scaled(item->GetFixedHeight())
                                                : inner.bottom - pad.bottom;
        x += pad.left;
        item->SetPos({x, top, x + w, bottom}, false);
        x += w + pad.right + gap;
    }
    for (auto& item : m_items)
        if (item->IsVisible() && item->IsFloat()) SetFloatPos(item.get(), m_rcItem);
}
