// The dialogs a page opens itself: alert, confirm, prompt, and the question
// a page may ask before it is left. Chromium holds the page until the
// dialog is answered, and nothing of it reaches the player on its own (the
// screencast has no dialogs, and on the native path the page's window takes
// no input), so the engine shows each as a small modal Windows dialog over
// the browser's top-level window and answers Chromium with what the player
// chose.
//
// The dialog runs on a thread of its own: the main thread keeps painting
// its windows and the engine thread keeps serving the other pages while the
// player reads.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::view {

struct ScriptDialogRequest {
    enum class Kind { kAlert, kConfirm, kPrompt, kBeforeUnload };
    Kind kind = Kind::kAlert;
    std::wstring caption;         // who asks: "<host> says"
    std::wstring message;         // what the page says (its own words, or ours to leave it)
    std::wstring default_prompt;  // prompt only: the text the field starts with
    bool has_cancel = false;      // alert has only OK
    bool has_field = false;       // prompt
};

// The request a Page.javascriptDialogOpening event describes.
ScriptDialogRequest ScriptDialogFromEvent(const nlohmann::json& params);

// What the player chose: accepted (OK, Leave) or not, and for a prompt the
// text of its field.
struct ScriptDialogAnswer {
    bool accept = false;
    std::wstring text;
};

class ScriptDialog {
public:
    // Runs on the engine thread once the player has answered; never when
    // the dialog was closed by Close() first.
    using OnAnswer = std::function<void(const ScriptDialogAnswer&)>;

    // Shows `request` modal to `owner` (disabled meanwhile) and returns at
    // once. Null if the dialog's thread cannot start.
    static std::unique_ptr<ScriptDialog> Show(HWND owner, ScriptDialogRequest request,
                                              OnAnswer on_answer);
    // Closes the dialog unanswered (Chromium closed it, the page or the
    // browser went); also what destruction does.
    ~ScriptDialog();
    void Close();
    // Hidden while the browser is hidden (the boss key), back when shown.
    void SetHidden(bool hidden);

    ScriptDialog(const ScriptDialog&) = delete;
    ScriptDialog& operator=(const ScriptDialog&) = delete;

    struct State;  // shared with the dialog's thread

private:
    explicit ScriptDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace engine::view
