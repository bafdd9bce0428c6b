/*
 * Drives real toolkit windows inside the test process and compares their rectangles with the
 * expected layout. The fixture resets the fake engine, opens a game window owned by a counting
 * window, and pumps messages until the browser is in place and its ready message has been taken
 * from the queue. Sent keys and hot keys are followed by another pump, so a test sees their posted
 * effects on return. Teardown destroys the window before the fake engine is reset.
 */
#include "window_test_support.h"

#include "message_pump.h"

namespace test_support {
namespace {

struct EnumContext {
    HWND except;
    std::vector<HWND> found;
};

// Returns TRUE for matches too, so the enumeration reaches all the thread's top-level windows.
BOOL CALLBACK CollectSkinnedWindow(HWND hwnd, LPARAM lp) {
    auto* c = reinterpret_cast<EnumContext*>(lp);
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    if (hwnd != c->except && std::wstring(cls) == L"XMLWnd") c->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

void UseSkins() {
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");
}

void ClickNamed(WindowImplBase* window, const wchar_t* name) {
    CControlUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = &sender;
    window->OnClick(msg);
}

std::vector<HWND> OtherSkinnedWindows(HWND except) {
    EnumContext ctx{except, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectSkinnedWindow,
                        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Gives the first match, or null. The buffer holds 63 characters, so a longer caption is cut and
// cannot match.
HWND FindByCaption(const std::vector<HWND>& windows, const wchar_t* caption) {
    for (HWND hwnd : windows) {
        wchar_t text[64] = {};
        ::GetWindowTextW(hwnd, text, 64);
        if (std::wstring(text) == caption) return hwnd;
    }
    return nullptr;
}

// A RECT is laid out as two POINTs, hence the count of 2.
RECT RectIn(HWND parent, HWND child) {
    RECT rc = WindowRect(child);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

RECT WorkArea() {
    RECT rc{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

bool CoversTheWorkArea(HWND hwnd) {
    static const RECT work = WorkArea();
    const RECT wr = WindowRect(hwnd);
    return ::EqualRect(&wr, &work) != FALSE;
}

bool MaximisedOn(HWND hwnd, const RECT& work) {
    const RECT rc = WindowRect(hwnd);
    return ::IsZoomed(hwnd) && ::EqualRect(&rc, &work);
}

bool IsAt(HWND hwnd, LONG left, LONG top, LONG width, LONG height) {
    const RECT rc = WindowRect(hwnd), want{left, top, left + width, top + height};
    return ::EqualRect(&rc, &want) != FALSE;
}

void GameWindowFixture::SetUp() {
    fake::Reset();
    UseSkins();
}

void GameWindowFixture::TearDown() {
    if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    PumpPending();
    fake::Reset();
}

void GameWindowFixture::Open(settings::Store* store) {
    // Must precede creation: a reused handle still noted from an earlier window would satisfy the
    // wait below too soon.
    ready_.Clear();
    game_ = new CDuiFormGame(owner_.hwnd(), channel_);
    game_->UseSettings(store);
    ASSERT_TRUE(game_->CreateGameWindow(L"https://x.example/game"));
    hwnd_ = game_->GetHWND();
    // The engine's report of the browser reaches the window, which then
    // takes the browser on (and tells its page it is hidden if the boss key
    // hid the window before then).
    PumpUntil([&] { return Visible() && BrowserLaidOut() && ready_.Delivered(hwnd_); });
}

// The file has to exist before Load reads the folder. A failed ASSERT leaves just this function,
// not the calling test.
void GameWindowFixture::OpenWith(const std::string& json) {
    ASSERT_TRUE(WriteFile(folder_.Path() + settings::kFileName, json));
    store_.Load(folder_.Path());
    Open(&store_);
}

bool GameWindowFixture::BrowserLaidOut() {
    const RECT child = ChildRect();
    return child.left == 2 && child.top == 32;
}

// The margins are 2 left and 1 right, 32 above and 2 below: a client area of 1440 x 900 needs a
// child of 1437 x 866.
bool GameWindowFixture::LaidOut() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const RECT child = ChildRect();
    return child.left == 2 && child.top == 32 && child.right - child.left == client.right - 3 &&
           child.bottom - child.top == client.bottom - 34;
}

bool GameWindowFixture::InFullScreen() {
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    const RECT screen{0, 0, sw, sh};
    const RECT full = WindowRect(hwnd_), child = ChildRect();
    const std::vector<HWND> bars = OtherSkinnedWindows(hwnd_);
    // Exactly one other skinned window may exist, which also makes bars[0] valid.
    if (bars.size() != 1) return false;
    const RECT bar = WindowRect(bars[0]);
    // On a screen 1920 wide the bar's left edge must be at 960 - 105 = 855.
    return ::EqualRect(&full, &screen) && ::EqualRect(&child, &screen) &&
           bar.left == sw / 2 - 105 && bar.top == 0;
}

bool GameWindowFixture::HasThickFrame() {
    return (static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)) & WS_THICKFRAME) != 0;
}

void GameWindowFixture::Press(std::vector<BYTE> held, WPARAM vk, LPARAM lParam) {
    // Lives to the end of the function, so posted follow-up messages see the keys held as well.
    HeldKeys keys(std::move(held));
    ::SendMessageW(hwnd_, WM_KEYDOWN, vk, lParam);
    PumpPending();
}

void GameWindowFixture::HotKey(WPARAM id) {
    ::SendMessageW(hwnd_, WM_HOTKEY, id, 0);
    PumpPending();
}

// Tries the registration and undoes it at once, so the shortcut stays available. It also fails
// while the game window under test holds the shortcut.
bool GameWindowFixture::Free(UINT modifiers, UINT vk) {
    if (!::RegisterHotKey(owner_.hwnd(), 7, modifiers, vk)) return false;
    ::UnregisterHotKey(owner_.hwnd(), 7);
    return true;
}

}  // namespace test_support

namespace test_support {

void GameWindowTest::SetUp() {
    GameWindowFixture::SetUp();
    Open();
    // Open waits for the browser's position, not its size, so the full layout is awaited here.
    PumpUntil([&] { return LaidOut(); });
}

}  // namespace test_support
