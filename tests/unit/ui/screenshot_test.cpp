// The game window's screenshot in-process, against the fake engine: the key
// and the camera button ask the game's browser for one picture at a time,
// the picture the engine hands over is saved into the settings' folder on
// the tool's own thread, and the title band's notice says what came of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/dui_controls.h"
#include "ui/screenshot_files.h"
#include "window_test_support.h"

namespace {

using test_support::ClickNamed;
using test_support::PumpPending;
using test_support::PumpUntil;

const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    5,    0x9D, 0, 0, 3, 0x62};

// The game window with its paint manager in reach, to read its notice.
class GameProbe : public CDuiFormGame {
public:
    using CDuiFormGame::CDuiFormGame;
    CPaintManagerUI& Manager() { return m_PaintManager; }
};

class ScreenshotWindowTest : public test_support::GameWindowFixture {
protected:
    // The game window saving into `folder` (JSON text of a path).
    void OpenSavingInto(const std::wstring& folder) {
        std::string path;
        for (wchar_t c : folder) {
            if (c == L'\\')
                path += "\\\\";
            else
                path += static_cast<char>(c);
        }
        ASSERT_TRUE(test_support::WriteFile(folder_.Path() + settings::kFileName,
                                            R"({"screenshotFolder":")" + path + R"("})"));
        store_.Load(folder_.Path());
        // As GameWindowFixture::Open, with the probe.
        ready_.Clear();
        probe_ = new GameProbe(owner_.hwnd(), channel_);
        game_ = probe_;
        game_->UseSettings(&store_);
        ASSERT_TRUE(game_->CreateGameWindow(L"https://x.example/game"));
        hwnd_ = game_->GetHWND();
        PumpUntil([&] { return Visible() && BrowserLaidOut() && ready_.Delivered(hwnd_); });
    }
    std::wstring Shots() const { return folder_.Path() + L"shots"; }
    size_t Asked() { return Browser()->screenshotCallbacks.size(); }
    void Answer(size_t i, std::vector<uint8_t> png, const wchar_t* error = L"") {
        Browser()->screenshotCallbacks.at(i)->OnScreenshotCaptured(std::move(png),
                                                                   CefString(error));
    }
    std::wstring Notice() { return probe_->Manager().FindControl(L"pageNotice")->GetText().str(); }
    GameProbe* probe_ = nullptr;
    std::vector<std::wstring> Files(const std::wstring& folder) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
        return names;
    }
};

TEST_F(ScreenshotWindowTest, TheKeyAsksForOnePictureAtATimeAndItIsSaved) {
    OpenSavingInto(Shots());
    Press({}, VK_F12);
    ASSERT_EQ(Asked(), 1u);
    // Mashed, and held (repeats): nothing more is asked for meanwhile.
    for (int i = 0; i < 5; ++i) Press({}, VK_F12);
    Press({}, VK_F12, 1 << 30);
    ClickNamed(game_, L"shotbtn");
    EXPECT_EQ(Asked(), 1u);

    Answer(0, kPng);
    PumpUntil([&] { return Notice().rfind(L"Saved ", 0) == 0; });
    const std::vector<std::wstring> files = Files(Shots());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Notice(), L"Saved " + files[0]);
    const auto bytes = test_support::ReadFile(Shots() + L"\\" + files[0]);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), kPng);

    // Done: the camera button takes the next one.
    ClickNamed(game_, L"shotbtn");
    EXPECT_EQ(Asked(), 2u);
    Answer(1, kPng);
    PumpUntil([&] { return Files(Shots()).size() == 2; });
    EXPECT_EQ(Files(Shots()).size(), 2u);
}

TEST_F(ScreenshotWindowTest, APictureThatCannotBeTakenOrSavedSaysSoAndLeavesNoFile) {
    ASSERT_TRUE(test_support::WriteFile(folder_.Path() + L"a file", "x"));
    OpenSavingInto(folder_.Path() + L"a file\\shots");
    const std::vector<std::wstring> before = Files(folder_.Path());

    Press({}, VK_F12);
    Answer(0, {}, L"Chromium took no picture");
    PumpUntil([&] { return !Notice().empty(); });
    EXPECT_EQ(Notice(), L"Screenshot not saved: Chromium took no picture");

    Press({}, VK_F12);
    ASSERT_EQ(Asked(), 2u);
    Answer(1, kPng);
    PumpUntil([&] { return Notice().find(L"cannot be made") != std::wstring::npos; });
    EXPECT_EQ(Notice().rfind(L"Screenshot not saved: the folder cannot be made", 0), 0u)
        << std::string(Notice().begin(), Notice().end());
    EXPECT_EQ(Files(folder_.Path()), before);
}

// The engine let go of the picture without a word: the tool is not left
// busy for good.
TEST_F(ScreenshotWindowTest, APictureTheEngineDropsFreesTheTool) {
    OpenSavingInto(Shots());
    Press({}, VK_F12);
    ASSERT_EQ(Asked(), 1u);
    Browser()->screenshotCallbacks.clear();
    PumpUntil([&] { return !Notice().empty(); });
    EXPECT_EQ(Notice(), L"Screenshot not saved: the picture was lost");
    Press({}, VK_F12);
    EXPECT_EQ(Browser()->screenshotCallbacks.size(), 1u);
}

}  // namespace
