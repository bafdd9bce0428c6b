// The player's "Sign out and clear all data", in the game window's system
// menu and in the notification-area icon's menu: once the player has said
// Yes, every cookie goes (the engine's copy of them too), with what the
// game's and the login page's sites keep in the browser and the HTTP
// cache; then the game window closes and the login window shows the login
// form afresh. For a shared computer, or a player who wants to log in as
// someone else.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sign_out {

// The system menu's item: below SC_SIZE's range, the low four bits clear.
constexpr UINT kSysCommandId = 0x0140;
// The game window's timer that ends a clearing the engine never answers.
constexpr UINT_PTR kDeadlineTimer = 8;
constexpr UINT kDeadlineMs = 15000;
// The confirmation's text: its question and what it means.
inline constexpr wchar_t kQuestion[] =
    L"Sign out and clear all data?\n\n"
    L"The cookies and the sites' stored data are removed: you will have to log in again.";

// Adds the item to `window`'s system menu, above "Close".
void AddToSystemMenu(HWND window);
// Whether a WM_SYSCOMMAND's wParam is the item's.
inline bool IsCommand(WPARAM wParam) { return (wParam & 0xFFF0) == kSysCommandId; }

// Asks the player, in a message box owned by `owner` (Yes or No, No the
// default). Returns the box's answer (IDYES, IDNO; 0 when it could not show).
int Confirm(HWND owner);

// The sites whose stored data goes: the game page's (where it was opened on
// and where it is now) and the login page's, as addresses (the engine takes
// their origins), the empty ones left out.
std::vector<std::wstring> SitesOf(const std::wstring& openedOn, const std::wstring& gameNow,
                                  const std::wstring& loginUrl);

// Starts the clearing in the engine; each of its `kParts` parts, once done,
// posts `doneMessage` to `window` with `serial` as wParam. False when the
// engine is not there to clear anything (nothing will be posted).
constexpr int kParts = 2;
bool StartClearing(HWND window, UINT doneMessage, WPARAM serial,
                   const std::vector<std::wstring>& sites);

}  // namespace sign_out

// One sign-out at a time, each step taken once: a request while one is
// being asked or cleared is ignored, the answer counts only while asking,
// and a part reported done counts only for the clearing under way (the
// report is a window message, which anything may post).
class SignOutFlow {
public:
    enum class Stage { kIdle, kAsking, kClearing, kDone };

    // A request: true when it may ask the player now.
    bool Begin();
    // The player's answer (a message box's result). True when it starts the
    // clearing: Yes, while asking. Anything else ends the request.
    bool Answer(int answer);
    // The serial the clearing's reports carry.
    WPARAM Serial() const { return m_serial; }
    // A report of one part done. True once every part of the clearing under
    // way is: the sign-out is then to be finished, once.
    bool PartDone(WPARAM serial);
    // The deadline passed: true when a clearing was still under way (it is
    // finished as if done).
    bool GiveUp();
    // The clearing could not start: back to idle.
    void Abandon();

    Stage stage() const { return m_stage; }

private:
    Stage m_stage = Stage::kIdle;
    WPARAM m_serial = 0;
    int m_partsLeft = 0;
};
