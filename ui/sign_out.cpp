/*
 * Takes a sign-out from the menu item through the question to the engine's clearing, and counts
 * the reports that come back. SignOutFlow only tracks the stage, the serial and the parts left, so
 * its caller has to run Begin, Confirm, Answer and StartClearing in that order, passing on the
 * serial Answer has just set. The reports arrive as window messages meant for PartDone; GiveUp and
 * Abandon end a clearing that stalls or cannot start.
 */
#include "ui/sign_out.h"

#include "browser/client_log.h"
#include "engine/cef_request_context.h"
#include "ui/system_menu.h"

namespace sign_out {

namespace {

// Posts the part's report to the game window, from the engine's thread.
class PartReport final : public CefDeleteCookiesCallback, public CefClearDataCallback {
public:
    PartReport(HWND window, UINT message, WPARAM serial)
        : m_window(window), m_message(message), m_serial(serial) {}
    // Both overloads post after a failure too: PartDone counts reports, not successes, so a failed
    // part does not hold up the sign-out.
    void OnComplete(int deleted) override {
        if (deleted < 0) ClientLog(L"sign out: the cookies were not cleared");
        Post();
    }
    void OnComplete(bool cleared) override {
        if (!cleared) ClientLog(L"sign out: the sites' stored data was not all cleared");
        Post();
    }

private:
    void Post() const { ::PostMessageW(m_window, m_message, m_serial, 0); }

    const HWND m_window;
    const UINT m_message;
    const WPARAM m_serial;
    IMPLEMENT_REFCOUNTING(PartReport);
};

}  // namespace

// Belongs before system_menu::SetApartFromClose: both insert directly above "Close", so an item
// added later would land below the separator.
void AddToSystemMenu(HWND window) {
    system_menu::AddItem(window, kSysCommandId, L"Sign &out and clear all data");
}

int Confirm(HWND owner) {
    // Over the owner's monitor, owned by the game window so that it stays
    // in front of it; shown even while the game hides behind its icon,
    // which it does not bring back.
    return ::MessageBoxW(owner, kQuestion, L"Tessarind",
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND);
}

std::vector<std::wstring> SitesOf(const std::wstring& openedOn, const std::wstring& gameNow,
                                  const std::wstring& loginUrl) {
    std::vector<std::wstring> sites;
    for (const std::wstring* url : {&openedOn, &gameNow, &loginUrl}) {
        if (!url->empty()) sites.push_back(*url);
    }
    return sites;
}

bool StartClearing(HWND window, UINT doneMessage, WPARAM serial,
                   const std::vector<std::wstring>& sites) {
    CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager();
    CefRefPtr<CefRequestContext> context = CefRequestContext::GetGlobalContext();
    if (!cookies || !context) return false;
    CefRefPtr<PartReport> report(new PartReport(window, doneMessage, serial));
    // One report object serves both calls, and its two posts make up kParts.
    if (!cookies->DeleteCookies(CefString(), CefString(), report.get())) return false;
    std::vector<CefString> urls(sites.begin(), sites.end());
    context->ClearSiteData(urls, report.get());
    return true;
}

}  // namespace sign_out

bool SignOutFlow::Begin() {
    // A sign-out that finished closes the game window: nothing after it.
    if (m_stage != Stage::kIdle) return false;
    m_stage = Stage::kAsking;
    return true;
}

bool SignOutFlow::Answer(int answer) {
    if (m_stage != Stage::kAsking) return false;
    if (answer != IDYES) {
        m_stage = Stage::kIdle;
        return false;
    }
    m_stage = Stage::kClearing;
    ++m_serial;
    m_partsLeft = sign_out::kParts;
    return true;
}

// With two parts, the first report takes the count from 2 to 1 and gives false; the second reaches
// 0 and gives true. A further one finds kDone and changes nothing.
bool SignOutFlow::PartDone(WPARAM serial) {
    if (m_stage != Stage::kClearing || serial != m_serial || m_partsLeft <= 0) return false;
    if (--m_partsLeft > 0) return false;
    m_stage = Stage::kDone;
    return true;
}

bool SignOutFlow::GiveUp() {
    if (m_stage != Stage::kClearing) return false;
    m_partsLeft = 0;
    m_stage = Stage::kDone;
    return true;
}

void SignOutFlow::Abandon() {
    if (m_stage == Stage::kClearing) m_stage = Stage::kIdle;
}
