// The browser's own child window: paints the page, sizes the page's viewport
// to itself and forwards the player's input to the page.
#pragma once

#include <windows.h>

#include <string>

#include "impl/browser_view.h"
#include "impl/view_handles.h"

namespace engine::view {

class BrowserViewWindow final : public BrowserView {
public:
    explicit BrowserViewWindow(ViewCommands* commands);
    ~BrowserViewWindow() override;

    // Creates the window; false when it cannot be made.
    bool CreateWindowFor(const CefWindowInfo& info);

    HWND GetHWND() const override { return hwnd_; }
    void OnPageAttached() override;
    void OnPageEvent(const std::string& method, const nlohmann::json& params) override;
    void OnPageLost() override;
    void ShowNotice(const std::wstring& text) override;
    void SetHidden(bool hidden) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

    void OnPaint();
    void OnDestroy();
    void PaintBackground(HDC dc, const RECT& rc);
    void PaintNotice(HDC dc, const RECT& rc);

    ViewCommands* commands_;
    HWND hwnd_ = nullptr;
    bool destroyed_notified_ = false;
    bool in_destructor_ = false;
    std::wstring notice_;
    UniqueBrush background_;
};

}  // namespace engine::view
