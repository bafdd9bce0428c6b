// The login page host: an owned window laid over the login window at a fixed
// offset of the login skin (placement.h, scaled to the login window's DPI),
// holding the browser of the operator's login page.
#pragma once

#include <utility>

#include "browser/browser_client.h"
#include "ui/skinned_window.h"

class CDuiFormLoginBrowser : public CXMLWnd {
public:
    // `page`: the client of the login page's browser, which the host makes.
    explicit CDuiFormLoginBrowser(CefRefPtr<SimpleHandler> page)
        : CXMLWnd(L"FormLoginBrowser.xml"), m_pPage(std::move(page)) {}
    ~CDuiFormLoginBrowser() override = default;

    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnClick(TNotifyUI& msg) override { WindowImplBase::OnClick(msg); }
    // Closing the host (Alt+F4 on the page) closes the client, as closing
    // the login window does; the host itself goes with its owner.
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    XMLWND_FORWARDING_OVERRIDES()

    // Moves the host to the offset from the login window's top-left (screen
    // coordinates) and gives it its size, both at the login window's DPI,
    // keeping its z-order and activation.
    void FollowOwner(int left, int top);

    DUI_DECLARE_MESSAGE_MAP()

private:
    void OnBrowserReady();
    void OnMoved();
    void OnSized();
    void KeepOffset();
    // Where the host belongs over a login window at `left`, `top`.
    RECT PlaceOverOwner(int left, int top) const;
    void OnKeyDown(WPARAM vk);
    bool OwnerHasThePlayer() const;

    const CefRefPtr<SimpleHandler> m_pPage;
    // The page's browser has come and been acted on.
    bool m_bPageReady = false;
};
