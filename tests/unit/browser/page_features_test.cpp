// What the browser client makes of a page's ordinary features: the words of
// a download's notice (the page's file name, cut and stripped of what could
// disguise it), the notices and downloads of the game page and of the login
// page, and the page's own full screen told to the window that holds it, or
// refused for the login page.
#include "browser/browser_client.h"
#include "browser/download_notice.h"
#include "browser/window_messages.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using browser::DownloadNotice;
using browser::DownloadOutcome;
using browser::NoticeFileName;
using browser::PageRole;
using test_support::PumpPending;
using test_support::PumpUntil;

// --- the notice's words ----------------------------------------------------

struct NameCase {
    const char* name;
    std::wstring given;
    std::wstring shown;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"PlainName", L"report.txt", L"report.txt"},
    {"LastPartOfAWindowsPath", L"C:\\users\\aria\\Downloads\\report (1).txt", L"report (1).txt"},
    {"LastPartOfAUnixPath", L"/home/aria/Downloads/map.png", L"map.png"},
    // "\u202Etxt.exe" reads as "exe.txt" right to left: the mark goes.
    {"DirectionMarksGo", L"photo\x202Egpj.exe", L"photogpj.exe"},
    {"IsolatesAndInvisibleSeparatorsGo",
     L"a\x2066\x200B"
     L"b\xFEFF.txt",
     L"ab.txt"},
    {"ControlsGo", L"line\r\nbreak\t.txt", L"linebreak.txt"},
    {"NonAsciiStays", L"\x5730\x56FE.png", L"\x5730\x56FE.png"},
    {"NothingLeftIsAFile", L"\x202E\x202E", L"a file"},
    {"EmptyIsAFile", L"", L"a file"},
    {"LongNameIsCut", std::wstring(100, L'x') + L".txt", std::wstring(45, L'x') + L"..."},
    // A pair of UTF-16 units is never cut in half.
    {"LongNameKeepsPairsWhole", std::wstring(44, L'y') + L"\xD83D\xDE00" + std::wstring(10, L'z'),
     std::wstring(44, L'y') + L"..."},
};

class NoticeNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NoticeNameTest, TheNoticeShowsOnlyTheFilesOwnNameAsItReads) {
    const NameCase& c = GetParam();
    const std::wstring shown = NoticeFileName(c.given);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(shown.size(), browser::kMaxNoticeNameChars);
}

INSTANTIATE_TEST_SUITE_P(Names, NoticeNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadNoticeTest, EachOutcomeHasItsWords) {
    EXPECT_EQ(DownloadNotice(DownloadOutcome::kStarted, L"report.txt"), L"Downloading report.txt");
    EXPECT_EQ(DownloadNotice(DownloadOutcome::kSaved, L"C:\\d\\report.txt"),
              L"Saved to Downloads: report.txt");
    EXPECT_EQ(DownloadNotice(DownloadOutcome::kRefused, L"setup.exe"),
              L"Download refused: setup.exe");
}

// --- the client -------------------------------------------------------------

// One report of a download, as the engine gives it.
class FakeDownload final : public CefDownloadItem {
public:
    enum State { kInProgress, kComplete, kCanceled };
    FakeDownload(State state, std::wstring suggested, std::wstring path = {})
        : state_(state), suggested_(std::move(suggested)), path_(std::move(path)) {}
    uint32_t GetId() override { return 7; }
    CefString GetURL() override { return CefString(L"https://play.example/d"); }
    CefString GetSuggestedFileName() override { return CefString(suggested_); }
    CefString GetFullPath() override { return CefString(path_); }
    bool IsInProgress() override { return state_ == kInProgress; }
    bool IsComplete() override { return state_ == kComplete; }
    bool IsCanceled() override { return state_ == kCanceled; }
    int64_t GetReceivedBytes() override { return 0; }
    int64_t GetTotalBytes() override { return -1; }

private:
    State state_;
    std::wstring suggested_, path_;
    IMPLEMENT_REFCOUNTING(FakeDownload);
};

// A client of `role` whose browser's window sits in a window that counts
// what it is told.
class PageFeaturesTest : public testing::Test {
protected:
    void Make(PageRole role) {
        client_ = new SimpleHandler(role, channel_);
        browser_ = new fake::FakeBrowser(1, page_.hwnd());
    }
    void Tell(FakeDownload::State state, std::wstring suggested, std::wstring path = {}) {
        client_->OnDownloadUpdated(browser_.get(),
                                   new FakeDownload(state, std::move(suggested), std::move(path)));
    }

    browser::WindowChannel channel_;
    EnterGameRecorder holder_;
    ScopedWindow page_{L"", holder_.hwnd()};
    CefRefPtr<SimpleHandler> client_;
    CefRefPtr<fake::FakeBrowser> browser_;
};

TEST_F(PageFeaturesTest, TheGamePagesDownloadsAreToldInItsWindowsTitleBand) {
    Make(PageRole::kGamePage);
    EXPECT_TRUE(client_->CanDownload(browser_.get(), L"https://play.example/d", L"report.txt"));
    Tell(FakeDownload::kInProgress, L"report.txt");
    PumpUntil([&] { return holder_.Count(WM_PAGE_NOTICE) == 1; });
    EXPECT_EQ(client_->TakeNotice(), L"Downloading report.txt");
    EXPECT_EQ(client_->TakeNotice(), L"") << "a notice is taken once";

    // The saved file's own name, as Chromium made it unique.
    Tell(FakeDownload::kComplete, L"report.txt", L"C:\\users\\aria\\Downloads\\report (1).txt");
    Tell(FakeDownload::kCanceled, L"setup.exe");
    PumpUntil([&] { return holder_.Count(WM_PAGE_NOTICE) == 3; });
    // Notices faster than the window takes them: the newest is what shows.
    EXPECT_EQ(client_->TakeNotice(), L"Download refused: setup.exe");
    Tell(FakeDownload::kComplete, L"report.txt", L"C:\\users\\aria\\Downloads\\report (1).txt");
    EXPECT_EQ(client_->TakeNotice(), L"Saved to Downloads: report (1).txt");
}

TEST_F(PageFeaturesTest, TheLoginPageDownloadsNothingAndHasNoNotice) {
    Make(PageRole::kLoginPage);
    EXPECT_FALSE(client_->CanDownload(browser_.get(), L"https://play.example/d", L"report.txt"));
    Tell(FakeDownload::kCanceled, L"report.txt");
    PumpPending();
    EXPECT_EQ(holder_.Count(WM_PAGE_NOTICE), 0);
    EXPECT_EQ(client_->TakeNotice(), L"");
}

TEST_F(PageFeaturesTest, TheGamePagesFullScreenIsToldToItsWindowWhichAsksWhatItIs) {
    Make(PageRole::kGamePage);
    EXPECT_FALSE(client_->PageWantsFullScreen());
    client_->OnFullscreenModeChange(browser_.get(), true);
    PumpUntil([&] { return holder_.Count(WM_PAGE_FULLSCREEN) == 1; });
    EXPECT_TRUE(client_->PageWantsFullScreen());
    client_->OnFullscreenModeChange(browser_.get(), false);
    PumpUntil([&] { return holder_.Count(WM_PAGE_FULLSCREEN) == 2; });
    EXPECT_FALSE(client_->PageWantsFullScreen());
    EXPECT_EQ(browser_->fullscreenExits, 0) << "the window decides";
}

TEST_F(PageFeaturesTest, TheLoginPageIsTakenOutOfFullScreenAtOnce) {
    Make(PageRole::kLoginPage);
    client_->OnFullscreenModeChange(browser_.get(), true);
    EXPECT_EQ(browser_->fullscreenExits, 1);
    // Its leaving needs nothing more.
    client_->OnFullscreenModeChange(browser_.get(), false);
    EXPECT_EQ(browser_->fullscreenExits, 1);
    PumpPending();
    EXPECT_EQ(holder_.Count(WM_PAGE_FULLSCREEN), 0) << "its host never goes full screen";
    EXPECT_FALSE(client_->PageWantsFullScreen());
}

}  // namespace
