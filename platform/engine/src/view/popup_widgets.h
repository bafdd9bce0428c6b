// The page's popup widgets as the view shows them: the requests of the
// popup script (view/popup_request.h) become the engine's own drop-down
// list at the element's place, or the Windows colour dialog for a colour
// field, and the player's answer goes back to the page. One list at a
// time; the view hands it the keyboard and the wheel while it is open.
// Engine thread only, like the view that owns it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "view/browser_view.h"
#include "view/choice_list.h"
#include "view/color_chooser.h"
#include "view/popup_request.h"

namespace engine::view {

class PopupWidgets final : public ChoiceListWindow::Listener {
public:
    // A page cannot fake the player's clicks that open a list, but it can
    // open and close its own element under them: at most this many lists
    // open in a second, later requests are dropped.
    static constexpr size_t kMaxOpensPerSecond = 10;

    // `clock` gives the time in milliseconds (tests give their own).
    PopupWidgets(HWND view, ViewCommands* commands, std::function<DWORD()> clock = ::GetTickCount);
    ~PopupWidgets();
    PopupWidgets(const PopupWidgets&) = delete;
    PopupWidgets& operator=(const PopupWidgets&) = delete;

    // Every event of the page's session: the script's requests and the
    // contexts that go away (a list whose page went closes).
    void OnPageEvent(const std::string& method, const nlohmann::json& params);

    bool IsOpen() const { return list_ != nullptr; }
    // While a list is open every key and character is its own: none goes
    // to the page.
    void OnKeyDown(UINT vk, int modifiers);
    void OnChar(wchar_t c);
    void OnWheel(int delta);
    // All of the pointer's buttons are up again (the click that opened the
    // list was released): the list takes the mouse.
    void OnMouseReleased();
    // Closes an open list unanswered: the view moved or lost the focus.
    void Close();
    // Closes the list and the colour dialog unanswered: the view was
    // hidden, or the page went.
    void CloseAll();

    // For tests.
    ChoiceListWindow* list() const { return list_.get(); }

private:
    void OnRequest(const nlohmann::json& params);
    void OpenChoice(PopupRequest request, long long context);
    void OpenColor(const PopupRequest& request, long long context);
    void OnColorChosen(long long context, int serial, COLORREF color);
    bool MayOpen(DWORD now);
    void OnChoiceListDone(int option) override;
    void Evaluate(long long context, std::string expression);

    HWND view_;
    ViewCommands* commands_;
    std::function<DWORD()> clock_;
    std::unique_ptr<ChoiceListWindow> list_;
    std::unique_ptr<ColorChooser> color_;
    // Guards the colour dialog's answer, which may come after this is gone.
    std::shared_ptr<PopupWidgets*> alive_;
    // The script's context and number of the list open now.
    long long context_ = 0;
    int serial_ = 0;
    std::deque<DWORD> opened_;  // when the last lists opened (tick counts)
};

}  // namespace engine::view
