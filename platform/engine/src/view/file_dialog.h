// The Windows open-file dialog a page's file input asks for
// (IFileOpenDialog), over the browser's top-level window: one file or
// several, the input's accepted types as its filters. Chromium shows no
// chooser of its own (the engine intercepts it), so this is the one the
// player sees, on both frame paths.
//
// The dialog runs on a thread of its own, as the page's script dialogs do:
// the engine thread keeps serving every page's DevTools traffic while the
// player looks for a file, and the main thread keeps painting.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "view/file_filters.h"

namespace engine::view {

struct FileDialogRequest {
    std::wstring title;  // who asks: "<host> asks for a file"
    bool multiple = false;
    std::vector<FileFilter> filters;  // FileDialogFilters
};

// The dialog for a chooser Chromium reports (Page.fileChooserOpened's
// `mode`, "selectSingle" or "selectMultiple") on an input whose attributes
// are `attributes` (DOM.describeNode's flat list of names and values), on
// the page at `page_url`.
FileDialogRequest FileDialogForInput(const std::string& mode, const nlohmann::json& attributes,
                                     const std::string& page_url);

// What the player chose: files (full Windows paths), or nothing (Esc,
// Cancel, the dialog closed).
struct FileDialogAnswer {
    bool chosen = false;
    std::vector<std::wstring> paths;
};

// Files taken from one answer, at most; a page's input gets no more.
inline constexpr size_t kMaxChosenFiles = 1000;

class FileDialog {
public:
    // Runs on the engine thread once the player has answered; never when
    // the dialog was closed by Close() first.
    using OnAnswer = std::function<void(const FileDialogAnswer&)>;

    // Shows `request` modal to `owner` (disabled meanwhile) and returns at
    // once. Null if the dialog's thread cannot start.
    static std::unique_ptr<FileDialog> Show(HWND owner, FileDialogRequest request,
                                            OnAnswer on_answer);
    // Closes the dialog unanswered (the page or the browser went); also what
    // destruction does.
    ~FileDialog();
    void Close();
    // Hidden while the browser is hidden (the boss key), back when shown.
    void SetHidden(bool hidden);

    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    struct State;  // shared with the dialog's thread

private:
    explicit FileDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace engine::view
