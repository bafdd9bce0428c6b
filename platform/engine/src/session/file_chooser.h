// A page's file inputs (<input type=file>): Chromium's own chooser is
// intercepted (Page.setInterceptFileChooserDialog), so nothing of Chromium
// shows, and the engine shows the Windows open-file dialog over the
// browser's top-level window instead (view/file_dialog.h), with the input's
// `multiple` and `accept`. The files chosen go to the input
// (DOM.setFileInputFiles, in the form Chromium takes paths); Esc or Cancel
// gives the input its `cancel` event, as Chromium's own chooser does.
// A page has one chooser open at a time: one it asks for meanwhile is
// cancelled at once. Engine thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "session/page_session.h"

namespace engine {

// The function that gives an input its `cancel` event, run on the input.
inline constexpr char kFileInputCancelFunction[] =
    "function () { this.dispatchEvent(new Event('cancel', { bubbles: true })); }";

class FileChooser {
public:
    explicit FileChooser(PageSession& session) : session_(session) {}
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // Part of the session set-up: Chromium's chooser is the engine's.
    void SetUp() const;
    // Page.fileChooserOpened: shown modal to `owner`, hidden from the start
    // when the browser is; `page_url` names who asks.
    void OnOpened(const nlohmann::json& params, HWND owner, bool hidden,
                  const std::string& page_url);
    // The page is gone, or the browser: the dialog closes, nothing is sent.
    void Close();
    void SetHidden(bool hidden);
    bool IsOpen() const { return dialog_ != nullptr; }

private:
    void Show(int serial, int node, const nlohmann::json& described, HWND owner, bool hidden,
              const std::string& page_url);
    void Answer(int node, const view::FileDialogAnswer& answer);
    void Cancel(int node) const;

    PageSession& session_;
    std::unique_ptr<ShownDialog> dialog_;  // the page's open chooser
    int serial_ = 0;                       // of the newest one
    bool pending_ = false;                 // asked for, being described
};

}  // namespace engine
