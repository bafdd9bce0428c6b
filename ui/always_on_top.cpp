/*
 * Keeps one on/off choice, loaded from the settings store, and mirrors it into the window's
 * z-order, the system menu's check mark and the saved settings.
 */
#include "ui/always_on_top.h"

#include "browser/client_log.h"
#include "ui/system_menu.h"

namespace {

constexpr wchar_t kItemText[] = L"Always on &top";

}  // namespace

void AlwaysOnTop::Configure(settings::Store* store) {
    m_pStore = store;
    // A null store means off, and Toggle then changes the choice without saving it.
    m_bOn = store != nullptr && store->values().always_on_top;
}

void AlwaysOnTop::AddToSystemMenu(HWND window) {
    system_menu::AddItem(window, kSysCommandId, kItemText);
    CheckSystemMenuItem(window);
}

void AlwaysOnTop::Toggle(HWND window, bool fullScreen) {
    m_bOn = !m_bOn;
    ClientLog(m_bOn ? L"the game window is always on top" : L"the game window is no longer on top");
    CheckSystemMenuItem(window);
    // In full screen the window's z-order stays as it is; the new choice shows there only after a
    // later Apply.
    if (!fullScreen) Apply(window);
    if (m_pStore != nullptr) {
        m_pStore->values().always_on_top = m_bOn;
        m_pStore->Save();
    }
}

void AlwaysOnTop::Apply(HWND window) const {
    ::SetWindowPos(window, m_bOn ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void AlwaysOnTop::CheckSystemMenuItem(HWND window) const {
    HMENU menu = ::GetSystemMenu(window, FALSE);
    if (menu == nullptr) return;
    ::CheckMenuItem(menu, kSysCommandId, MF_BYCOMMAND | (m_bOn ? MF_CHECKED : MF_UNCHECKED));
}
