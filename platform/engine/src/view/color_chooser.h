// The Windows colour dialog for a page's colour field: Chromium's own
// chooser is a popup widget with no picture on the screencast. Modal to the
// browser's top-level window (disabled meanwhile), on a thread of its own,
// as the page's own dialogs are: the engine thread keeps serving its pages
// while the player chooses.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

namespace engine::view {

class ColorChooser {
public:
    // Runs on the engine thread once the player has chosen (OK); never when
    // the dialog was cancelled or closed by Close() first.
    using OnChosen = std::function<void(COLORREF)>;

    // Shows the dialog over `owner` with `initial` chosen, and returns at
    // once. Null if its thread cannot start.
    static std::unique_ptr<ColorChooser> Show(HWND owner, COLORREF initial, OnChosen on_chosen);
    // Closes the dialog unanswered; also what destruction does.
    ~ColorChooser();
    void Close();

    ColorChooser(const ColorChooser&) = delete;
    ColorChooser& operator=(const ColorChooser&) = delete;

    struct State;  // shared with the dialog's thread

private:
    explicit ColorChooser(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace engine::view
