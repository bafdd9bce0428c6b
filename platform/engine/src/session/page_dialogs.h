// The dialogs a browser's page opens (alert, confirm, prompt, the question
// before leaving): each shown to the player over the browser's top-level
// window, its answer sent back to Chromium, which holds the page until
// then. A page has one dialog at a time. Engine thread only.
#pragma once

#include <windows.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "session/page_session.h"

namespace engine {

class PageDialogs {
public:
    explicit PageDialogs(PageSession& session) : session_(session) {}
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // Page.javascriptDialogOpening: shown modal to `owner`, hidden from the
    // start when the browser is.
    void Open(const nlohmann::json& params, HWND owner, bool hidden);
    // Chromium closed it, or the page is gone: no answer is sent.
    void Close() { dialog_.reset(); }
    void SetHidden(bool hidden);
    bool IsOpen() const { return dialog_ != nullptr; }

private:
    PageSession& session_;
    std::unique_ptr<ShownDialog> dialog_;  // the page's open dialog
    int serial_ = 0;                       // of the newest one
};

}  // namespace engine
