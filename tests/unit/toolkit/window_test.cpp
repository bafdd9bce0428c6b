// Real skinned windows in-process: creation, click dispatch through the
// message map, the default buttons, hit testing, keys and the modal loop.
#include <gtest/gtest.h>
#include <windowsx.h>

#include <string>
#include <vector>

#include "message_pump.h"
#include "test_skin_dir.h"
#include "toolkit/toolkit.h"

namespace {

using test_support::PumpPending;
using test_support::PumpUntil;

// At 400 pixels wide the four visible buttons take 4 * 32 = 128 pixels at the right end and the
// title label fills the rest. So closebtn spans 368 to 400, and a point at x = 100 in the bar lies
// on the label. The hit tests below rely on these numbers.
const char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300" caption="0,0,0,32" sizebox="4" mininfo="200,150">
  <VerticalLayout bkcolor="#FF202020">
    <HorizontalLayout height="32" bkcolor="#FF303030">
      <Label name="title" text="Test"/>
      <Button name="custombtn" width="32" hotbkcolor="#FF505050"/>
      <Button name="minbtn" width="32"/>
      <Button name="maxbtn" width="32"/>
      <Button name="restorebtn" width="32" visible="false"/>
      <Button name="closebtn" width="32"/>
    </HorizontalLayout>
    <Control name="body"/>
  </VerticalLayout>
</Window>
)";

// A window with the toolkit's default behaviour that also records what reaches it. Its overrides
// pass clicks, messages and the final message on to WindowImplBase, so the tests see the real
// handling; the key handler alone gives its own answer.
class TestWindow : public WindowImplBase {
public:
    explicit TestWindow(const wchar_t* skin) : m_skin(skin) {}

    std::vector<std::wstring> clicks;
    int finalMessages = 0;
    bool answerKeys = false;
    std::vector<WPARAM> keys;
    // Stays -1 until WM_APP arrives, so a test can tell "not looked at" from 0, disabled, and 1,
    // enabled.
    int ownerEnabledDuringModal = -1;

    void OnClick(TNotifyUI& msg) override {
        // The name is copied before the base class runs, because its handling of closebtn closes
        // the window.
        clicks.push_back(msg.pSender->GetName().str());
        WindowImplBase::OnClick(msg);
    }
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        ++finalMessages;
    }
    CPaintManagerUI& Manager() { return m_PaintManager; }

    // The base class sees each message first. WM_APP is the tests' own signal: it notes whether
    // the owner is enabled and then closes the window with wParam as the code. The owner has to be
    // looked at before Close, since closing enables it again.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        LRESULT r = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
        if (uMsg == WM_APP) {
            HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
            ownerEnabledDuringModal = ::IsWindowEnabled(owner) ? 1 : 0;
            Close(static_cast<UINT>(wParam));
        }
        return r;
    }

    DUI_DECLARE_MESSAGE_MAP()

protected:
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override { return m_skin; }
    const wchar_t* GetWindowClassName() const override { return L"XMLWnd"; }
    // The result decides what CPaintManagerUI::TranslateMessage returns: TRUE marks the key as
    // handled, FALSE leaves it to the caller's message loop.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override {
        keys.push_back(wParam);
        return answerKeys ? TRUE : FALSE;
    }

private:
    CDuiString m_skin;
};

// Sends "click" notifications to OnClick. Without this entry the clicks list would not show that
// the message map works.
DUI_BEGIN_MESSAGE_MAP(TestWindow, CNotifyPump)
DUI_ON_MSGTYPE(L"click", TestWindow::OnClick)
DUI_END_MESSAGE_MAP()

// Whether the window's rectangle is its monitor's work area.
bool CoversTheWorkArea(HWND hwnd) {
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    MONITORINFO mi = {};
    // GetMonitorInfoW fails unless cbSize is filled in first.
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    return ::EqualRect(&wr, &mi.rcWork) != FALSE;
}

// Works in client coordinates, the ones mouse messages carry. For closebtn at 368 to 400 the x
// value is 384.
POINT Centre(CControlUI* c) {
    RECT r = c->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

// Writes the skins, points the toolkit's process-wide settings at them and offers helpers that
// drive one window through real messages. The window member exists from the start, but its HWND
// does not until a test calls Create.
class ToolkitWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write(L"Test.xml", kSkin);
        // The inner layout is left open, so parsing fails at </Window>.
        dir.Write(L"Broken.xml", "<Window><VerticalLayout></Window>");
        dir.Write(L"Fixed.xml",
                  "<Window size=\"300,200\" maximizable=\"false\"><Button name=\"maxbtn\"/>"
                  "</Window>");
        CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath(dir.Path().c_str());
    }
    void TearDown() override {
        // Tests that closed the window themselves leave a null handle, which IsWindow rejects. The
        // window must go here, while the C++ object that receives its last messages is still
        // alive.
        if (::IsWindow(window.GetHWND())) ::DestroyWindow(window.GetHWND());
        // Clears the thread's queue so that leftover messages do not run into the next test.
        PumpPending();
    }

    HWND Create(HWND owner = nullptr, DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW) {
        HWND hwnd = window.Create(owner, L"Tessarind", style, WS_EX_APPWINDOW);
        // Lets messages posted during creation run, so tests start from a settled window.
        PumpPending();
        return hwnd;
    }

    // Presses and releases at the control's centre. The two messages are sent, so they are handled
    // before the calls return; the pump then deals with whatever the click posted.
    void Click(CControlUI* control) {
        POINT pt = Centre(control);
        ::SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        ::SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        PumpPending();
    }

    // Takes client coordinates for easy reading and converts them, because WM_NCHITTEST carries
    // screen coordinates.
    LRESULT HitTest(int x, int y) {
        POINT pt = {x, y};
        ::ClientToScreen(window.GetHWND(), &pt);
        return ::SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }

    TestSkinDir dir;
    TestWindow window{L"Test.xml"};
};

TEST_F(ToolkitWindow, CreatesAFramelessWindowOfTheSkinSize) {
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    EXPECT_STREQ(cls, L"XMLWnd");
    EXPECT_EQ(::GetClassLongW(hwnd, GCL_STYLE) & CS_DBLCLKS, static_cast<DWORD>(CS_DBLCLKS));
    RECT wr, cr;
    ::GetWindowRect(hwnd, &wr);
    ::GetClientRect(hwnd, &cr);
    EXPECT_EQ(wr.right - wr.left, 400);
    EXPECT_EQ(wr.bottom - wr.top, 300);
    EXPECT_EQ(cr.right, 400);  // the client area is the whole window
    EXPECT_EQ(cr.bottom, 300);
    LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    // Create was given WS_OVERLAPPEDWINDOW, which includes WS_CAPTION, so the toolkit must have
    // taken the caption off. The sizing frame and maximise box stay, so Windows still lets the
    // window be sized and maximised.
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_MAXIMIZEBOX, 0);
    // The tree is laid out on the client area at once.
    CControlUI* close = window.Manager().FindControl(L"closebtn");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetPos().right, 400);
    // The button is 32 wide at the right edge: 400 - 32 = 368.
    EXPECT_EQ(close->GetPos().left, 368);

    // A size of -1 keeps the present value, so the height stays 300 while the tree is laid out
    // again at the new width.
    window.ResizeClient(500, -1);
    ::GetClientRect(hwnd, &cr);
    EXPECT_EQ(cr.right, 500);
    EXPECT_EQ(cr.bottom, 300);
    EXPECT_EQ(close->GetPos().right, 500);
}

TEST_F(ToolkitWindow, ExplicitSizeWinsOverTheSkinSize) {
    // The last four arguments are x, y, width and height. The skin asks for 400 by 300, so 320 by
    // 240 can come from nowhere else.
    HWND hwnd = window.Create(nullptr, L"x", WS_OVERLAPPEDWINDOW, 0, 10, 10, 320, 240);
    ASSERT_NE(hwnd, nullptr);
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    EXPECT_EQ(wr.right - wr.left, 320);
    EXPECT_EQ(wr.bottom - wr.top, 240);
}

TEST_F(ToolkitWindow, BrokenOrMissingSkinFailsCreation) {
    TestWindow broken(L"Broken.xml");
    EXPECT_EQ(broken.Create(nullptr, L"x", WS_OVERLAPPEDWINDOW, 0), nullptr);
    EXPECT_EQ(broken.GetHWND(), nullptr);
    // A failed creation still delivers OnFinalMessage, and just once, even though Create returns
    // null. Clean-up placed there therefore also runs for a window that did not open.
    EXPECT_EQ(broken.finalMessages, 1);
    TestWindow missing(L"Missing.xml");
    EXPECT_EQ(missing.Create(nullptr, L"x", WS_OVERLAPPEDWINDOW, 0), nullptr);
    EXPECT_EQ(missing.finalMessages, 1);
}

TEST_F(ToolkitWindow, ClickReachesOnClickThroughTheMessageMap) {
    ASSERT_NE(Create(), nullptr);
    CControlUI* custom = window.Manager().FindControl(L"custombtn");
    Click(custom);
    EXPECT_EQ(window.clicks, std::vector<std::wstring>{L"custombtn"});
    EXPECT_TRUE(::IsWindow(window.GetHWND()));

    // Press inside, release outside: no click. Press on a label: nothing.
    POINT in = Centre(custom);
    ::SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
    ::SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(in.x, 200));
    // The release above was at y = 200, down in the body. The label is pressed and released on one
    // spot, so what stops this click is the kind of control, not the position.
    POINT label = Centre(window.Manager().FindControl(L"title"));
    ::SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(label.x, label.y));
    ::SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(label.x, label.y));
    PumpPending();
    EXPECT_EQ(window.clicks.size(), 1u);
}

TEST_F(ToolkitWindow, HotTrackingFollowsThePointer) {
    ASSERT_NE(Create(), nullptr);
    auto* custom = static_cast<CButtonUI*>(window.Manager().FindControl(L"custombtn"));
    POINT pt = Centre(custom);
    ::SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    // Hot state follows the coordinates in the message, so the test does not depend on where the
    // real cursor is.
    EXPECT_EQ(custom->GetState(), CButtonUI::State::Hot);
    EXPECT_EQ(window.Manager().GetHotControl(), custom);
    ::SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(custom->GetState(), CButtonUI::State::Pushed);
    ::SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // After a release inside the button the pointer is still over it, so the state goes back to
    // Hot and not to Normal.
    EXPECT_EQ(custom->GetState(), CButtonUI::State::Hot);
    ::SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 200));
    // The point (10, 200) lies in the body, away from the buttons.
    EXPECT_EQ(custom->GetState(), CButtonUI::State::Normal);
    ::SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessageW(window.GetHWND(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(custom->GetState(), CButtonUI::State::Normal);
    // Leaving the window must clear the hot control too, since no further mouse move will arrive
    // to do it.
    EXPECT_EQ(window.Manager().GetHotControl(), nullptr);
}

TEST_F(ToolkitWindow, DefaultButtonsMinimiseMaximiseRestoreAndClose) {
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    CPaintManagerUI& pm = window.Manager();

    // Under Wine the window manager has the last word on a maximise: the
    // window may be maximised only a moment after the click.
    Click(pm.FindControl(L"maxbtn"));
    // Waits for the size and for the swap of the two buttons together, because the checks below
    // need both to have happened.
    PumpUntil([&] {
        return ::IsZoomed(hwnd) && CoversTheWorkArea(hwnd) &&
               pm.FindControl(L"restorebtn")->IsVisible() &&
               !pm.FindControl(L"maxbtn")->IsVisible();
    });
    EXPECT_TRUE(::IsZoomed(hwnd));
    // Maximised, the frameless window covers exactly the work area.
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    EXPECT_TRUE(::EqualRect(&wr, &mi.rcWork));
    // Control positions are relative to the client area, so the right edge is compared with the
    // work area's width and not with its right coordinate.
    EXPECT_EQ(pm.FindControl(L"closebtn")->GetPos().right, mi.rcWork.right - mi.rcWork.left);
    EXPECT_FALSE(pm.FindControl(L"maxbtn")->IsVisible());
    ASSERT_TRUE(pm.FindControl(L"restorebtn")->IsVisible());

    Click(pm.FindControl(L"restorebtn"));
    PumpUntil([&] { return !::IsZoomed(hwnd) && pm.FindControl(L"maxbtn")->IsVisible(); });
    EXPECT_FALSE(::IsZoomed(hwnd));
    EXPECT_TRUE(pm.FindControl(L"maxbtn")->IsVisible());

    Click(pm.FindControl(L"minbtn"));
    PumpUntil([&] { return ::IsIconic(hwnd) != FALSE; });
    EXPECT_TRUE(::IsIconic(hwnd));
    ::ShowWindow(hwnd, SW_RESTORE);
    // Brings the window back from the minimised state so that closebtn is pressed on a normally
    // laid out window.
    PumpPending();

    // Maximising, restoring and minimising must not count as the end of the window; the count goes
    // to 1 with the close below.
    EXPECT_EQ(window.finalMessages, 0);
    Click(pm.FindControl(L"closebtn"));
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(window.GetHWND(), nullptr);
    EXPECT_EQ(window.finalMessages, 1);
    // The default buttons also pass through the overridden OnClick, in the order they were
    // pressed.
    EXPECT_EQ(window.clicks,
              (std::vector<std::wstring>{L"maxbtn", L"restorebtn", L"minbtn", L"closebtn"}));
}

TEST_F(ToolkitWindow, HitTestDragsByTheCaptionBandAndSizesByTheEdges) {
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    POINT close = Centre(window.Manager().FindControl(L"closebtn"));
    // The point is below the 4 pixel sizing edge and within the 32 pixel caption band. A label
    // does not take the mouse, so the band still drags there, whereas a button inside the band
    // answers HTCLIENT.
    EXPECT_EQ(HitTest(100, 16), HTCAPTION);  // over the title label
    EXPECT_EQ(HitTest(close.x, close.y), HTCLIENT);
    EXPECT_EQ(HitTest(100, 100), HTCLIENT);
    EXPECT_EQ(HitTest(1, 100), HTLEFT);
    // The right edge begins at 400 - 4 = 396 and the bottom edge at 300 - 4 = 296, so 398 and 298
    // fall inside them. Where two edges meet, the corner wins.
    EXPECT_EQ(HitTest(398, 100), HTRIGHT);
    EXPECT_EQ(HitTest(100, 298), HTBOTTOM);
    EXPECT_EQ(HitTest(1, 1), HTTOPLEFT);
    EXPECT_EQ(HitTest(100, 1), HTTOP);
    EXPECT_EQ(HitTest(399, 299), HTBOTTOMRIGHT);
    ::ShowWindow(hwnd, SW_MAXIMIZE);
    PumpUntil([&] { return ::IsZoomed(hwnd) != FALSE; });
    ASSERT_TRUE(::IsZoomed(hwnd));
    EXPECT_EQ(HitTest(1, 100), HTCLIENT);  // no sizing edges when maximised
    // The same point gave HTTOP before. With the sizing edges gone, the caption band reaches up to
    // the top row.
    EXPECT_EQ(HitTest(100, 1), HTCAPTION);
}

TEST_F(ToolkitWindow, EscapeAndReturnGoToResponseDefaultKeyEvent) {
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    // The message is built by hand and passed straight to TranslateMessage, so the keyboard focus
    // plays no part.
    MSG msg = {hwnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));  // not handled by default
    window.answerKeys = true;
    msg.wParam = VK_RETURN;
    EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&msg));
    // answerKeys is still true, so the FALSE result shows that a letter key is not offered to
    // ResponseDefaultKeyEvent at all.
    msg.wParam = 'A';
    EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));
    EXPECT_EQ(window.keys, (std::vector<WPARAM>{VK_ESCAPE, VK_RETURN}));
    // A message for another window is none of this window's business.
    MSG other = {::GetDesktopWindow(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&other));
    EXPECT_EQ(window.keys.size(), 2u);
}

TEST_F(ToolkitWindow, ShowModalDisablesTheOwnerAndReturnsTheCloseCode) {
    TestWindow owner(L"Test.xml");
    HWND ownerHwnd = owner.Create(nullptr, L"owner", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    ASSERT_NE(ownerHwnd, nullptr);
    ASSERT_NE(Create(ownerHwnd), nullptr);
    // This must come after Create, which pumps the queue: posted earlier, the message would close
    // the window before ShowModal starts.
    window.PostMessage(WM_APP, 42);  // closes the window with code 42 from inside the loop
    EXPECT_EQ(window.ShowModal(), 42u);
    // Read inside the modal loop by the WM_APP handler; by the time ShowModal returns the owner is
    // enabled again.
    EXPECT_EQ(window.ownerEnabledDuringModal, 0);
    EXPECT_TRUE(::IsWindowEnabled(ownerHwnd));
    EXPECT_FALSE(::IsWindow(window.GetHWND()));
    ::DestroyWindow(ownerHwnd);
}

TEST_F(ToolkitWindow, ShowModalEndsOnClosebtnAndOnQuit) {
    ASSERT_NE(Create(), nullptr);
    // The press and release are queued and handled by the modal loop itself.
    POINT pt = Centre(window.Manager().FindControl(L"closebtn"));
    // Posted and not sent: a sent click would close the window before the modal loop began.
    window.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    window.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // The default closebtn handling closes with IDOK, and ShowModal passes that code on.
    EXPECT_EQ(window.ShowModal(), static_cast<UINT>(IDOK));
    EXPECT_EQ(window.clicks, std::vector<std::wstring>{L"closebtn"});
    EXPECT_FALSE(::IsWindow(window.GetHWND()));

    TestWindow second(L"Test.xml");
    HWND hwnd = second.Create(nullptr, L"x", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    ASSERT_NE(hwnd, nullptr);
    ::PostQuitMessage(3);
    // The quit message is already waiting, so the loop ends at once. The return value is not
    // checked, since no close code was given.
    second.ShowModal();
    EXPECT_TRUE(::IsWindow(hwnd));  // the loop ended, the window lives on
    MSG msg;
    // ShowModal has used up the WM_QUIT. One left in the queue could end a later message loop on
    // this thread.
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    ::DestroyWindow(hwnd);
    EXPECT_EQ(second.finalMessages, 1);
}

TEST_F(ToolkitWindow, GetInstancePathIsTheModuleFolderWithABackslash) {
    std::wstring path = CPaintManagerUI::GetInstancePath().str();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), L'\\');
    wchar_t module[MAX_PATH];
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A position of 0 means the module's file name begins with the path. The next check finds no
    // further backslash after it, so the path is the folder itself and not one of its parents.
    EXPECT_EQ(std::wstring(module).rfind(path, 0), 0u);
    EXPECT_EQ(std::wstring(module).find(L'\\', path.size()), std::wstring::npos);
    // SetResourcePath adds the closing backslash when it is missing, so file names can be appended
    // directly. The setting outlasts this test, but the fixture's SetUp replaces it for the next
    // one.
    CPaintManagerUI::SetResourcePath(L"C:\\skins");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath().str(), L"C:\\skins\\");
}

TEST_F(ToolkitWindow, CenterWindowCentresOnTheWorkArea) {
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    window.CenterWindow();
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    // The skin's 400 by 300 is centred on the work area, not the full screen. On a work area from
    // 0 to 1920 the left edge is (1920 - 400) / 2 = 760.
    EXPECT_EQ(wr.left, mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - 400) / 2);
    EXPECT_EQ(wr.top, mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - 300) / 2);
}

TEST_F(ToolkitWindow, CenterWindowCentresOnAVisibleOwner) {
    TestWindow owner(L"Test.xml");
    HWND ownerHwnd =
        owner.Create(nullptr, L"owner", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 200, 150, 600, 500);
    ASSERT_NE(ownerHwnd, nullptr);
    HWND hwnd = window.Create(ownerHwnd, L"owned", WS_VISIBLE | WS_POPUP, 0, 0, 0, 200, 100);
    ASSERT_NE(hwnd, nullptr);
    PumpPending();
    window.CenterWindow();
    RECT o, w;
    ::GetWindowRect(ownerHwnd, &o);
    ::GetWindowRect(hwnd, &w);
    // With the owner at 200, 150 and 600 by 500, the owned window lands at 200 + (600 - 200) / 2 =
    // 400 and 150 + (500 - 100) / 2 = 350.
    EXPECT_EQ(w.left, o.left + (o.right - o.left - 200) / 2);
    EXPECT_EQ(w.top, o.top + (o.bottom - o.top - 100) / 2);
    ::DestroyWindow(hwnd);
    ::DestroyWindow(ownerHwnd);
}

TEST_F(ToolkitWindow, SkinCanForbidMaximising) {
    // Fixed.xml sets maximizable="false". The command is sent as WM_SYSCOMMAND, so the ban has to
    // hold without a click on maxbtn.
    TestWindow fixed(L"Fixed.xml");
    HWND hwnd = fixed.Create(nullptr, L"x", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    ASSERT_NE(hwnd, nullptr);
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpPending();
    EXPECT_FALSE(::IsZoomed(hwnd));
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);  // other commands still work
    EXPECT_TRUE(::IsIconic(hwnd));
    ::DestroyWindow(hwnd);
}

TEST_F(ToolkitWindow, MovingToAMonitorOfAnotherDpiRescalesTheSkin) {
    // What Windows sends a per-monitor aware window dragged onto a 150%
    // monitor: the new DPI and a rectangle there of the same size in the
    // skin's units. (Wine has one DPI for all monitors and never sends it.)
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    RECT before{};
    ::GetWindowRect(hwnd, &before);
    // 144 / 96 is 1.5, so 400 by 300 becomes 600 by 450. The shift by 10 and 20 shows that the
    // window takes the suggested position as well as the size.
    const RECT suggested = {before.left + 10, before.top + 20, before.left + 10 + 600,
                            before.top + 20 + 450};
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    PumpPending();
    RECT after{};
    ::GetWindowRect(hwnd, &after);
    EXPECT_TRUE(::EqualRect(&after, &suggested));
    EXPECT_EQ(window.Manager().GetDpi(), 144u);
    // The title bar is 48 pixels high now, its buttons 48 wide.
    CControlUI* close = window.Manager().FindControl(L"closebtn");
    EXPECT_EQ(close->GetPos().right, 600);
    EXPECT_EQ(close->GetWidth(), 48);
    EXPECT_EQ(close->GetHeight(), 48);
    // At y = 40 the point is inside the scaled caption of 32 * 1.5 = 48 pixels; at 100% it would
    // be in the body.
    EXPECT_EQ(HitTest(100, 40), HTCAPTION);
    EXPECT_EQ(HitTest(100, 50), HTCLIENT);
    // The edge of 4 grows to 4 * 1.5 = 6, so x = 5 is inside it and x = 7 is past it.
    EXPECT_EQ(HitTest(5, 100), HTLEFT);  // the sizing edge is 6 pixels
    EXPECT_EQ(HitTest(7, 100), HTCLIENT);
    MINMAXINFO mmi{};
    ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The skin's minimum size scales as well: 200 * 1.5 = 300 and 150 * 1.5 = 225.
    EXPECT_EQ(mmi.ptMinTrackSize.x, 300);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 225);
    // And back to a 100% monitor.
    const RECT back = {after.left, after.top, after.left + 400, after.top + 300};
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
    PumpPending();
    EXPECT_EQ(window.Manager().GetDpi(), 96u);
    // Checked through the pointer found before the change back, so the controls must be rescaled
    // in place and not rebuilt. The width returns to exactly 32, with no rounding left over from
    // the trip to 150%.
    EXPECT_EQ(close->GetWidth(), 32);
    EXPECT_EQ(HitTest(100, 40), HTCLIENT);
}
