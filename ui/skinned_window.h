// The base of every window of the client: a skinned window whose whole
// layout comes from one skin file in the skin folder.
#pragma once

#include "toolkit/toolkit.h"
#include "browser/window_messages.h"

class CXMLWnd : public WindowImplBase {
public:
    explicit CXMLWnd(const wchar_t* pszXMLName) : m_strSkinFile(pszXMLName) {}
    ~CXMLWnd() override = default;

    const wchar_t* GetWindowClassName() const override { return kClientWindowClass; }
    CDuiString GetSkinFile() override { return m_strSkinFile; }
    // Skin files sit directly in the toolkit's resource path.
    CDuiString GetSkinFolder() override { return CDuiString(L""); }

private:
    CDuiString m_strSkinFile;
};

// The overrides every window of the client declares identically: they only
// hand over to the toolkit, and no window builds controls of its own.
#define XMLWND_FORWARDING_OVERRIDES()                                                       \
    void Notify(TNotifyUI& msg) override { WindowImplBase::Notify(msg); }                   \
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override {                               \
        return WindowImplBase::ResponseDefaultKeyEvent(wParam);                             \
    }                                                                                       \
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override { \
        return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);                 \
    }                                                                                       \
    CControlUI* CreateControl(const wchar_t* /*pstrClass*/) override { return nullptr; }
