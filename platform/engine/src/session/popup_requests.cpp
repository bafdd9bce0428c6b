#include "session/popup_requests.h"

#include <cctype>
#include <cstdlib>

#include "base/engine_log.h"

namespace engine {

CefPopupFeatures ParsePopupFeatures(const std::vector<std::string>& features) {
    CefPopupFeatures out;
    for (const std::string& text : features) {
        const size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = text.substr(0, eq);
        const int value = std::atoi(text.c_str() + eq + 1);
        if (key == "left" || key == "screenx") {
            out.x = value;
            out.xSet = true;
        } else if (key == "top" || key == "screeny") {
            out.y = value;
            out.ySet = true;
        } else if (key == "width" || key == "innerwidth") {
            out.width = value;
            out.widthSet = true;
        } else if (key == "height" || key == "innerheight") {
            out.height = value;
            out.heightSet = true;
        }
    }
    return out;
}

void PopupRequests::OnWindowOpen(const nlohmann::json& params) {
    std::vector<std::string> features;
    for (const auto& f : params.value("windowFeatures", nlohmann::json::array())) {
        if (f.is_string()) features.push_back(f.get<std::string>());
    }
    const auto gesture = params.find("userGesture");
    const bool chromium_gesture =
        gesture != params.end() && gesture->is_boolean() && gesture->get<bool>();
    OnRequest(params.value("url", ""), params.value("windowName", ""), features, chromium_gesture,
              WOD_NEW_FOREGROUND_TAB);
}

void PopupRequests::OnReported(const std::string& payload) {
    nlohmann::json report = nlohmann::json::parse(payload, nullptr, false);
    if (!report.is_object()) return;
    // "width=300,height=200" or "width=300 height=200"
    std::vector<std::string> features;
    std::string item;
    for (char c : report.value("features", "") + ",") {
        if (c == ',' || c == ' ') {
            if (!item.empty()) features.push_back(item);
            item.clear();
        } else {
            item.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    // Whatever the report says of a gesture is the page's word: only the
    // activation counts.
    OnRequest(report.value("url", ""), report.value("name", ""), features, true,
              WOD_NEW_FOREGROUND_TAB);
}

void PopupRequests::OnChromiumTab(const std::string& url) {
    OnRequest(url, "", {}, true, WOD_NEW_BACKGROUND_TAB);
}

bool PopupRequests::WithinRate(ULONGLONG now) {
    if (now - window_start_ >= 1000) {
        window_start_ = now;
        in_window_ = 0;
    }
    if (++in_window_ <= kMaxPerSecond) return true;
    if (in_window_ == kMaxPerSecond + 1) Log(L"pop-up flood: dropping requests");
    return false;
}

void PopupRequests::OnRequest(const std::string& url, const std::string& name,
                              const std::vector<std::string>& features, bool chromium_gesture,
                              cef_window_open_disposition_t disposition) {
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    CefRefPtr<CefLifeSpanHandler> life = client->GetLifeSpanHandler();
    if (!life) return;
    // The player's click or key opens one window, the first asked for
    // after it; a request Chromium itself calls no gesture spends nothing.
    const ULONGLONG now = session_.engine().Now();
    const bool user_gesture = chromium_gesture && activation_.Consume(now);
    // A page opening windows in a loop gets a bounded number of answers;
    // the player's own, one a click or key, always get theirs.
    if (!user_gesture && !WithinRate(now)) return;
    CefWindowInfo info;
    CefBrowserSettings settings = settings_;
    bool no_javascript_access = false;
    life->OnBeforePopup(session_.browser(), frames_.Main(), CefString(url), CefString(name),
                        user_gesture ? disposition : WOD_NEW_POPUP, user_gesture,
                        ParsePopupFeatures(features), info, client, settings,
                        &no_javascript_access);
    // Either way no window opens: pop-ups are not opened as browsers.
}

}  // namespace engine
