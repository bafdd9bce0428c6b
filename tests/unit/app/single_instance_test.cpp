// One client at a time: the session's mutex, finding the running client's
// login window and asking it to show itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/single_instance.h"
#include "message_pump.h"
#include "browser/window_messages.h"

namespace {

std::wstring TestMutexName() {
    return L"Local\\Tessarind.Test." + std::to_wstring(::GetCurrentProcessId());
}

TEST(SingleInstanceTest, OnlyTheFirstHolderOfTheNameRunsUntilItGoes) {
    auto first = std::make_unique<SingleInstance>(TestMutexName());
    ASSERT_TRUE(first->Acquire());
    SingleInstance second(TestMutexName());
    EXPECT_FALSE(second.Acquire());
    SingleInstance third(TestMutexName());
    EXPECT_FALSE(third.Acquire());
    // Once the running client is gone, the next start is the client.
    first.reset();
    SingleInstance next(TestMutexName());
    EXPECT_TRUE(next.Acquire());
}

// Top-level windows like the client's: a class of their own (the tests of
// the client's windows, which run beside these, make windows of its real
// class), and a caption.
const std::wstring kClass = L"TessarindTestClient." + std::to_wstring(::GetCurrentProcessId());

class ClientLikeWindows {
public:
    static inline int shown = 0;

    ClientLikeWindows() {
        shown = 0;
        WNDCLASSW wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass.c_str();
        ::RegisterClassW(&wc);
    }
    ~ClientLikeWindows() {
        for (HWND hwnd : made_) ::DestroyWindow(hwnd);
    }
    HWND Make(const wchar_t* caption, HWND owner = nullptr) {
        HWND hwnd = ::CreateWindowExW(0, kClass.c_str(), caption, WS_POPUP, 0, 0, 50, 50, owner,
                                      nullptr, ::GetModuleHandleW(nullptr), nullptr);
        made_.insert(made_.begin(), hwnd);
        return hwnd;
    }

private:
    static LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == ShowRunningClientMessage()) ++shown;
        return ::DefWindowProcW(h, m, w, l);
    }
    std::vector<HWND> made_;
};

TEST(SingleInstanceTest, TheRunningClientIsFoundByItsLoginWindowAndAskedToShowItself) {
    ClientLikeWindows windows;
    EXPECT_EQ(FindRunningLoginWindow(kClass.c_str()), nullptr);
    EXPECT_FALSE(ShowRunningClient(0, kClass.c_str()));

    // The page host and a game window: the client's class, but not the
    // login window (another caption; an owner).
    HWND owner = windows.Make(L"someone else");
    windows.Make(L"LoginBrowser");
    windows.Make(L"Tessarind", owner);
    EXPECT_EQ(FindRunningLoginWindow(kClass.c_str()), nullptr);

    HWND login = windows.Make(L"Tessarind");
    EXPECT_EQ(FindRunningLoginWindow(kClass.c_str()), login);
    EXPECT_TRUE(ShowRunningClient(0, kClass.c_str()));
    test_support::PumpUntil([] { return ClientLikeWindows::shown != 0; });
    EXPECT_EQ(ClientLikeWindows::shown, 1);
}

}  // namespace
