// CPaintManagerUI: process-wide resource settings, the control tree of one
// window, double-buffered painting, mouse routing and notifications.
#include "toolkit/dui_manager.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <map>
#include <string>

#include "attributes.h"
#include "manager_impl.h"
#include "render.h"
#include "debug_line.h"
#include "win32/dpi.h"
#include "win32/gdi.h"
#include "win32/unique_handle.h"

using namespace toolkit;

namespace {

HINSTANCE g_instance = nullptr;
CDuiString g_resourcePath;

// Called once for each match; one is enough, so returning 0 ends the enumeration.
int CALLBACK OnFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) {
    *reinterpret_cast<bool*>(p) = true;
    return 0;
}

// Asks GDI to enumerate fonts of this name in the character set DEFAULT_CHARSET, which restricts
// nothing. The copy stops at 31 characters and the zeroed structure supplies the terminator, so a
// longer name is tested by its first 31 characters.
bool FaceExists(const std::wstring& face) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    win32::WindowDc screen(nullptr);
    bool found = false;
    ::EnumFontFamiliesExW(screen.get(), &lf, &OnFontFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The first installed face of a comma-separated list, then common UI faces.
std::wstring ResolveFace(const std::wstring& faces) {
    std::vector<std::wstring> candidates;
    size_t pos = 0;
    // For "Foo, Bar" the first pass takes positions 0 to 3 and the second takes " Bar", trimmed to
    // "Bar". An empty list gives one empty piece, which is dropped. A piece of spaces alone is
    // emptied by the first erase, and the second then erases from position 0, which is valid on an
    // empty string.
    while (pos <= faces.size()) {
        size_t end = faces.find(L',', pos);
        if (end == std::wstring::npos) end = faces.size();
        std::wstring face = faces.substr(pos, end - pos);
        face.erase(0, face.find_first_not_of(L' '));
        face.erase(face.find_last_not_of(L' ') + 1);
        if (!face.empty()) candidates.push_back(face);
        pos = end + 1;
    }
    // The common faces go after the caller's, so they are tried only when none of the listed ones
    // is installed.
    for (const wchar_t* f : {L"Segoe UI", L"Tahoma", L"DejaVu Sans", L"Microsoft YaHei"})
        candidates.push_back(f);
    for (const auto& face : candidates)
        if (FaceExists(face)) return face;
    return L"Tahoma";
}

// `pixels`: the character height at the DPI the font is drawn at.
win32::UniqueFont MakeFont(const std::wstring& face, int pixels, bool bold) {
    LOGFONTW lf = {};
    // A negative height asks for the character height rather than the cell height. The minimum of
    // 1 matters because a height of 0 would make GDI choose a default size.
    lf.lfHeight = -std::max(pixels, 1);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return win32::UniqueFont(::CreateFontIndirectW(&lf));
}

// "name@2x.png" for "name.png": the picture a skin may ship for high DPIs.
std::wstring DoubleSizeName(const std::wstring& file) {
    const size_t slash = file.find_last_of(L"\\/");
    const size_t dot = file.find_last_of(L'.');
    // A dot before the last slash belongs to a folder: "skin.v2\logo" becomes "skin.v2\logo@2x",
    // not a changed folder name.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return file + L"@2x";
    return file.substr(0, dot) + L"@2x" + file.substr(dot);
}

// From this DPI on a skin's @2x picture is nearer the size it is drawn at
// (scaled down by 0.625 rather than up by 1.25).
constexpr UINT kDoubleSizeFromDpi = 120;

}  // namespace

namespace toolkit {
std::vector<CPaintManagerUI*> g_managers;

// Climbs from the deepest control at the point to the first interactive one. If that one is
// disabled the answer is null: a disabled button swallows the mouse instead of passing it to an
// interactive parent.
CControlUI* InteractiveAt(CControlUI* root, POINT pt) {
    for (CControlUI* c = root ? root->FindControlAt(pt) : nullptr; c; c = c->GetParent())
        if (c->IsInteractive()) return c->IsEnabled() ? c : nullptr;
    return nullptr;
}
}  // namespace toolkit

CPaintManagerUI::CPaintManagerUI() : m_impl(std::make_unique<Impl>()) { EnsureGdiplus(); }

CPaintManagerUI::~CPaintManagerUI() {
    g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
    // Images and the tree go before GDI+ objects' owners would.
    m_pRoot.reset();
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) { g_instance = instance; }

HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }

CDuiString CPaintManagerUI::GetInstancePath() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = ::GetModuleFileNameW(g_instance, path, MAX_PATH * 2);
    std::wstring s(path, n);
    size_t slash = s.find_last_of(L"\\/");
    s = slash == std::wstring::npos ? std::wstring() : s.substr(0, slash + 1);
    return CDuiString(s);
}

// Ends a non-empty path with a separator because DrawImage joins path and file name directly. An
// empty path stays empty, which leaves relative names to the current directory.
void CPaintManagerUI::SetResourcePath(const wchar_t* path) {
    g_resourcePath = path;
    const std::wstring& s = g_resourcePath.str();
    if (!s.empty() && s.back() != L'\\' && s.back() != L'/') g_resourcePath += L"\\";
}

const CDuiString& CPaintManagerUI::GetResourcePath() { return g_resourcePath; }

// Binds the manager to a window, or unbinds it with null. The handle is stored before SetDpi,
// which lays out and repaints only when there is a window. Calling it again with a window does not
// list the manager twice.
void CPaintManagerUI::Init(HWND hWnd) {
    m_hWnd = hWnd;
    if (hWnd) SetDpi(win32::DpiForWindow(hWnd));
    if (!hWnd) {
        // The window is gone: no more messages or invalidation for it.
        g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
        // The tooltip is a popup owned by the window, and Windows destroys owned windows along
        // with their owner. Its handle is therefore only let go here, not destroyed a second time.
        m_impl->hot = m_impl->pushed = nullptr;
        m_impl->tooltip.release();
        return;
    }
    if (std::find(g_managers.begin(), g_managers.end(), this) == g_managers.end())
        g_managers.push_back(this);
}

// Takes ownership of the tree and deletes the previous one. The hot and pushed pointers refer to
// controls of the old tree, so they are cleared first. The manager is set before layout so that
// controls can reach its fonts and scaling while being placed. A null root just removes the tree
// and returns false.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    m_impl->hot = m_impl->pushed = nullptr;
    m_pRoot.reset(root);
    if (!root) return false;
    root->SetManager(this, nullptr);
    UpdateLayout();
    Invalidate();
    return true;
}

CControlUI* CPaintManagerUI::FindControl(const wchar_t* pstrName) const {
    if (!m_pRoot || !pstrName) return nullptr;
    return m_pRoot->FindControlByName(CDuiString(pstrName));
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr;
}

CControlUI* CPaintManagerUI::GetHotControl() const { return m_impl->hot; }

// Notifiers are called in the order they were added and are not owned; each must be removed before
// it is destroyed. Null and duplicates are refused with false.
bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (!notifier ||
        std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
        return false;
    m_notifiers.push_back(notifier);
    return true;
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    m_notifiers.erase(std::remove(m_notifiers.begin(), m_notifiers.end(), notifier),
                      m_notifiers.end());
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end())
        return false;
    m_filters.push_back(filter);
    return true;
}

void CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
    m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), filter), m_filters.end());
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam,
                                 LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.dwTimestamp = ::GetTickCount();
    msg.wParam = wParam;
    msg.lParam = lParam;
    if (m_hWnd) {
        ::GetCursorPos(&msg.ptMouse);
        ::ScreenToClient(m_hWnd, &msg.ptMouse);
    }
    // A notifier may close the window; the list is copied so that changes
    // made while notifying do not disturb the walk.
    std::vector<INotifyUI*> notifiers = m_notifiers;
    // Because the walk uses the copy, a notifier removed by an earlier one still gets this message
    // and must outlive the call. No member is touched from here on, as the manager itself may be
    // gone.
    for (INotifyUI* n : notifiers) n->Notify(msg);
}

// Applies one attribute of the skin's Window element. A value that does not parse leaves the
// setting as it was, and an unknown name is only logged.
void CPaintManagerUI::SetWindowAttribute(const wchar_t* name, const wchar_t* value) {
    std::wstring n = name;
    if (n == L"size") {
        if (auto v = ParseSize(value)) SetInitSize(v->cx, v->cy);
    } else if (n == L"caption") {
        if (auto v = ParseRect(value)) SetCaptionRect(*v);
    } else if (n == L"sizebox") {
        // One number for all four edges, or four.
        if (auto v = ParseInt(value))
            SetSizeBox({*v, *v, *v, *v});
        else if (auto r = ParseRect(value))
            SetSizeBox(*r);
    } else if (n == L"mininfo") {
        if (auto v = ParseSize(value)) SetMinInfo(v->cx, v->cy);
    } else if (n == L"roundcorner") {
        if (auto v = ParseSize(value)) m_szRoundCorner = *v;
    } else if (n == L"maximizable") {
        // Only the exact text "false" turns this off; any other value turns it on.
        m_bMaximizable = wcscmp(value, L"false") != 0;
    } else if (n == L"roundside") {
        m_bRoundBottomOnly = wcscmp(value, L"bottom") == 0;
    } else {
        DebugLine((L"unknown Window attribute " + n).c_str());
    }
}

// Moves everything that depends on the DPI to a new value. Font handles fetched earlier from
// GetFont are dead after this, so callers should ask for them again instead of keeping them.
void CPaintManagerUI::SetDpi(UINT dpi) {
    dpi = win32::SaneDpi(dpi);
    if (dpi == m_uDpi) return;
    m_uDpi = dpi;
    // fonts and fontDecls run in parallel: entry i of one was made from entry i of the other.
    // Making each font again from its declared size, not from the last scaled one, keeps rounding
    // errors from adding up over several DPI changes.
    for (size_t i = 0; i < m_impl->fontDecls.size(); ++i) {
        const Impl::FontDecl& decl = m_impl->fontDecls[i];
        m_impl->fonts[i] = MakeFont(decl.face, Scale(decl.size), decl.bold);
    }
    // GetFont makes this one again at the new DPI when it is next needed.
    m_impl->builtinFont.reset();
    // Without a window there is nothing to lay out yet; the flag makes the first Paint do it.
    m_bUpdateNeeded = true;
    if (!m_hWnd) return;
    UpdateLayout();
    ApplyRoundCorners();
    Invalidate();
}

int CPaintManagerUI::Scale(int value) const { return win32::ScaleToDpi(value, m_uDpi); }

SIZE CPaintManagerUI::Scale(SIZE size) const { return win32::ScaleToDpi(size, m_uDpi); }

RECT CPaintManagerUI::Scale(const RECT& rc) const { return win32::ScaleToDpi(rc, m_uDpi); }

// Returns the index to pass to GetFont. The face is resolved once here, so a DPI change does not
// search the installed fonts again. If several fonts are declared as default, the last one wins.
int CPaintManagerUI::AddFont(const wchar_t* face, int size, bool bold, bool isDefault) {
    Impl::FontDecl decl{ResolveFace(face ? face : L""), size, bold};
    m_impl->fonts.push_back(MakeFont(decl.face, Scale(decl.size), decl.bold));
    m_impl->fontDecls.push_back(std::move(decl));
    int index = static_cast<int>(m_impl->fonts.size()) - 1;
    if (isDefault) m_impl->defaultFont = index;
    return index;
}

// An index out of range falls back to the default font: with three fonts and default 1, index 7
// gives font 1. If no default was declared the index ends up as -1 and the built-in font is made
// on first use. The manager keeps ownership of the handle.
HFONT CPaintManagerUI::GetFont(int index) const {
    if (index < 0 || index >= static_cast<int>(m_impl->fonts.size())) index = m_impl->defaultFont;
    if (index >= 0) return m_impl->fonts[static_cast<size_t>(index)].get();
    if (!m_impl->builtinFont)
        m_impl->builtinFont = MakeFont(ResolveFace(L"Segoe UI,Tahoma"), Scale(12), false);
    return m_impl->builtinFont.get();
}

// Stretches the picture over the whole of `rc` and returns false when it cannot be loaded, so that
// the caller can draw something else.
bool CPaintManagerUI::DrawImage(HDC hdc, const CDuiString& file, const RECT& rc) {
    // Each file is looked for once; a missing @2x is remembered as missing
    // (null) and says nothing, a missing plain image says so once.
    auto load = [this](const std::wstring& name, bool optional) -> Gdiplus::Bitmap* {
        // The key is the name as given, without the resource path, so a later SetResourcePath does
        // not reload a picture already in the map.
        auto it = m_impl->images.find(name);
        if (it == m_impl->images.end()) {
            std::wstring path = name;
            if (::PathIsRelativeW(path.c_str())) path = g_resourcePath.str() + path;
            std::unique_ptr<Gdiplus::Bitmap> bmp;
            // A required file is opened even when it does not exist, so that the failure is
            // reported below.
            if (!optional || ::PathFileExistsW(path.c_str()))
                bmp.reset(Gdiplus::Bitmap::FromFile(path.c_str()));
            if (bmp && bmp->GetLastStatus() != Gdiplus::Ok) bmp.reset();
            if (!bmp && !optional) DebugLine((L"cannot load image " + path).c_str());
            it = m_impl->images.emplace(name, std::move(bmp)).first;
        }
        return it->second.get();
    };
    Gdiplus::Bitmap* image = nullptr;
    if (m_uDpi >= kDoubleSizeFromDpi) image = load(DoubleSizeName(file.str()), true);
    if (!image) image = load(file.str(), false);
    if (!image) return false;
    Gdiplus::Graphics g(hdc);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.DrawImage(image, Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
    return true;
}

// FALSE asks for no background erase, since the paint code covers the invalid area itself.
void CPaintManagerUI::Invalidate() {
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (m_hWnd) ::InvalidateRect(m_hWnd, &rc, FALSE);
}

// Lays the tree out over the client area. With no tree or no window it returns before clearing the
// flag, so the next Paint tries again.
void CPaintManagerUI::UpdateLayout() {
    if (!m_pRoot || !m_hWnd) return;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    m_pRoot->SetPos(rc, false);
    m_bUpdateNeeded = false;
}
