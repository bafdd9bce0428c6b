/*
 * Turns requests from the page's script into a drop-down list or a colour dialog and sends the
 * player's answer back as an evaluated expression. OnPageEvent passes a binding call to OnRequest,
 * which opens or closes a control; the control's callback then leads to Evaluate. A context and a
 * serial identify the asker: for a list they are kept in members, for a colour dialog in its
 * callback. Both kinds of opening draw on the same limit in MayOpen.
 */
#include "view/popup_widgets.h"

#include "view/log.h"
#include "view/popup_place.h"
#include "win32/dpi.h"

namespace engine::view {

PopupWidgets::PopupWidgets(HWND view, ViewCommands* commands, std::function<DWORD()> clock)
    : view_(view),
      commands_(commands),
      clock_(std::move(clock)),
      alive_(std::make_shared<PopupWidgets*>(this)) {}

// The token goes first, so a late colour answer finds nobody. An open list still sends its
// dismissal from here, so a non-null `commands_` must outlive this object.
PopupWidgets::~PopupWidgets() {
    alive_.reset();
    CloseAll();
}

void PopupWidgets::OnPageEvent(const std::string& method, const nlohmann::json& params) {
    if (method == "Runtime.bindingCalled") {
        if (params.value("name", "") == kPopupWidgetBinding) OnRequest(params);
    } else if (method == "Runtime.executionContextDestroyed") {
        // The asking script went with its context, so the list closes without sending a dismissal.
        if (list_ && params.value("executionContextId", 0LL) == context_) list_.reset();
    } else if (method == "Runtime.executionContextsCleared") {
        list_.reset();
    }
}

void PopupWidgets::OnRequest(const nlohmann::json& params) {
    const std::string payload = params.value("payload", "");
    std::optional<PopupRequest> request = ParsePopupRequest(payload);
    if (!request) {
        ViewLog(L"popup request dropped: not one (%zu bytes)", payload.size());
        return;
    }
    const long long context = params.value("executionContextId", 0LL);
    // A late close for an earlier list carries another serial or context and leaves the open one
    // alone.
    if (request->kind == PopupRequest::Kind::kClose) {
        // The element lost the focus: its list goes, and the script knows.
        if (list_ && context == context_ && request->serial == serial_) list_.reset();
        return;
    }
    if (request->kind == PopupRequest::Kind::kColor) {
        OpenColor(*request, context);
        return;
    }
    OpenChoice(std::move(*request), context);
}

void PopupWidgets::OpenColor(const PopupRequest& request, long long context) {
    CloseAll();
    if (!MayOpen(clock_())) {
        ViewLog(L"colour dialog not opened: more than %zu a second", kMaxOpensPerSecond);
        return;
    }
    HWND owner = ::GetAncestor(view_, GA_ROOT);
    std::weak_ptr<PopupWidgets*> alive = alive_;
    const int serial = request.serial;
    // The callback carries its own context and serial, because a list opened meanwhile overwrites
    // the members; OpenChoice does not close the colour dialog.
    color_ = ColorChooser::Show(owner ? owner : view_, request.color,
                                [alive, context, serial](COLORREF color) {
                                    if (auto self = alive.lock())
                                        (*self)->OnColorChosen(context, serial, color);
                                });
}

void PopupWidgets::OnColorChosen(long long context, int serial, COLORREF color) {
    color_.reset();
    Evaluate(context, SetColorExpression(serial, color));
}

// A sliding window of one second; refused requests are not recorded. The unsigned subtraction
// survives the tick count's wrap: 5 - 0xFFFFFFF0 is 21 ms.
bool PopupWidgets::MayOpen(DWORD now) {
    while (!opened_.empty() && now - opened_.front() >= 1000) opened_.pop_front();
    if (opened_.size() >= kMaxOpensPerSecond) return false;
    opened_.push_back(now);
    return true;
}

void PopupWidgets::OpenChoice(PopupRequest request, long long context) {
    // A new list replaces the one open (the page's focus moved on).
    Close();
    if (!MayOpen(clock_())) {
        ViewLog(L"choice list not opened: more than %zu a second", kMaxOpensPerSecond);
        // The script is told at once, as no list will come to answer this serial.
        Evaluate(context, DismissExpression(request.serial));
        return;
    }
    if (request.truncated) ViewLog(L"choice list cut to its first %zu rows", kMaxChoiceItems);
    POINT origin{0, 0};
    ::ClientToScreen(view_, &origin);
    // The element's box comes in CSS pixels; the page is laid out at the
    // view's DPI on both frame paths (see BrowserViewWindow::PageDpi).
    const RECT anchor = PageBoxToScreen(request.box, origin, PageScaleFor(view_));
    HWND owner = ::GetAncestor(view_, GA_ROOT);
    list_ = ChoiceListWindow::Open(owner ? owner : view_, anchor, std::move(request.items),
                                   request.selected_item, this);
    if (!list_) {
        Evaluate(context, DismissExpression(request.serial));
        return;
    }
    // Set only now, because the Close at the top still needed the old values to dismiss the
    // earlier list.
    context_ = context;
    serial_ = request.serial;
}

void PopupWidgets::OnKeyDown(UINT vk, int modifiers) {
    if (list_) list_->OnKeyDown(vk, modifiers);
}

void PopupWidgets::OnChar(wchar_t c) {
    if (list_) list_->OnChar(c);
}

void PopupWidgets::OnWheel(int delta) {
    if (list_) list_->OnWheel(delta);
}

void PopupWidgets::OnMouseReleased() {
    if (list_) list_->TakeCapture();
}

void PopupWidgets::CloseAll() {
    color_.reset();
    Close();
}

void PopupWidgets::Close() {
    // With no list there is nothing to answer, so repeated calls send nothing more.
    if (!list_) return;
    list_.reset();
    Evaluate(context_, DismissExpression(serial_));
}

void PopupWidgets::OnChoiceListDone(int option) {
    // Called from inside the list's own handling, last: letting go of it
    // here is safe.
    list_.reset();
    // Letting go of the list leaves `context_` and `serial_` as they were, so the answer still
    // reaches its asker. Option 0 is a valid choice; a negative number means none was made.
    Evaluate(context_,
             option >= 0 ? ChooseOptionExpression(serial_, option) : DismissExpression(serial_));
}

void PopupWidgets::Evaluate(long long context, std::string expression) {
    // Context 0 stands for an event that came without an id.
    if (!commands_ || context == 0) return;
    commands_->SendToPage("Runtime.evaluate", {{"expression", std::move(expression)},
                                               {"contextId", context},
                                               {"silent", true},
                                               {"userGesture", true}});
}

}  // namespace engine::view
