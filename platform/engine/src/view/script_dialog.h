// The dialogs a page opens itself: alert, confirm, prompt, and the question
// a page may ask before it is left. Chromium holds the page until the
// dialog is answered, and nothing of it reaches the player on its own (the
// screencast has no dialogs, and on the native path the page's window takes
// no input), so the engine shows each as a small modal Windows dialog over
// the browser's top-level window and answers Chromium with what the player
// chose.
//
// The dialog runs on a thread of its own, with a modal loop of its own (the
// system's modal loop shows a dialog by itself, which a hidden game must
// not): the main thread keeps painting its windows and the engine thread
// keeps serving the other pages while the player reads.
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
    // The page asks again and again: the dialog offers to stop its further
    // dialogs, and that choice has the keyboard first.
    bool offer_stop = false;
};

// The longest message and prompt text shown; a page's longer text is cut.
inline constexpr size_t kMaxDialogText = 1024;

// The request a Page.javascriptDialogOpening event describes.
ScriptDialogRequest ScriptDialogFromEvent(const nlohmann::json& params);

// What the player chose: accepted (OK, Leave) or not, and for a prompt the
// text of its field.
struct ScriptDialogAnswer {
    bool accept = false;
    std::wstring text;
    bool stop_dialogs = false;  // the player chose to stop the page's further dialogs
    bool failed = false;        // the dialog could not be shown: dismissed
};

// Faults to bring about on the way to the screen, for the tests of the path
// that answers a dialog that cannot be shown.
struct ScriptDialogFaults {
    bool thread_does_not_start = false;
    bool window_throws = false;  // making the dialog's window throws
};

class ScriptDialog {
public:
    // Runs on the engine thread once the player has answered; never when
    // the dialog was closed by Close() first.
    using OnAnswer = std::function<void(const ScriptDialogAnswer&)>;

    // Shows `request` modal to `owner` (disabled meanwhile) and returns at
    // once; `hidden` keeps it out of sight until SetHidden(false). Null if
    // the dialog's thread cannot start. A dialog whose window cannot be made
    // (or whose making fails in any way) is answered, dismissed and
    // `failed`, so its page never waits for nothing.
    static std::unique_ptr<ScriptDialog> Show(HWND owner, ScriptDialogRequest request,
                                              OnAnswer on_answer, bool hidden = false,
                                              ScriptDialogFaults faults = {});
    // Closes the dialog unanswered (Chromium closed it, the page or the
    // browser went); also what destruction does.
    ~ScriptDialog();
    void Close();
    // Hidden while the browser is hidden (the boss key): then it is never
    // shown nor takes the foreground; when shown again it comes up over its
    // owner with the keyboard on it.
    void SetHidden(bool hidden);

    ScriptDialog(const ScriptDialog&) = delete;
    ScriptDialog& operator=(const ScriptDialog&) = delete;

    struct State;  // shared with the dialog's thread

private:
    explicit ScriptDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace engine::view
