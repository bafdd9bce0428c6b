// The shipped skins parse and hold the controls the windows look for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace {

// One shipped skin and what is expected of it. The size is compared with the Window element's size
// and then reused as the layout rectangle. With an empty name list, as for FormLoginBrowser.xml, a
// case checks just parsing and size.
struct SkinCase {
    const wchar_t* file;
    SIZE size;
    std::vector<const wchar_t*> names;
};

}  // namespace

TEST(ToolkitSkinFiles, ParseWithTheControlsTheWindowsNeed) {
    const SkinCase cases[] = {
        {L"FormLogin.xml", {1120, 700}, {L"closebtn", L"minbtn"}},
        {L"FormLoginBrowser.xml", {610, 390}, {}},
        {L"FormGame.xml",
         {1440, 900},
         {L"topBg", L"bosskeybtn", L"fullscreenbtn", L"minbtn", L"maxbtn", L"restorebtn",
          L"closebtn"}},
        {L"FormFullScreen.xml", {210, 34}, {L"fullscreenbtn"}},
    };
    CPaintManagerUI::SetResourcePath(TESSARIND_SKIN_DIR);
    for (const auto& c : cases) {
        // Copies wide characters one by one into a narrow string, which is good enough for the
        // ASCII names in the table and lets gtest print them.
        const std::string context(c.file, c.file + wcslen(c.file));
        // A fresh manager per skin keeps one file's size from passing for the next one's. It is
        // declared before root, so the control tree is destroyed first.
        CPaintManagerUI manager;
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.Create(c.file, nullptr, &manager));
        ASSERT_TRUE(root) << context << ": "
                          << std::string(builder.Error().str().begin(),
                                         builder.Error().str().end());
        EXPECT_EQ(manager.GetInitSize().cx, c.size.cx) << context;
        EXPECT_EQ(manager.GetInitSize().cy, c.size.cy) << context;
        root->SetPos({0, 0, c.size.cx, c.size.cy}, false);
        for (const wchar_t* name : c.names) {
            CControlUI* control = root->FindControlByName(name);
            ASSERT_NE(control, nullptr)
                << context << ": " << std::string(name, name + wcslen(name));
            // topBg is looked up as the bar behind the buttons, so it alone may be
            // non-interactive.
            EXPECT_TRUE(control->IsInteractive() || std::wstring(name) == L"topBg") << context;
        }
    }
}

TEST(ToolkitSkinFiles, GameTitleBarGeometry) {
    CPaintManagerUI::SetResourcePath(TESSARIND_SKIN_DIR);
    CPaintManagerUI manager;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(L"FormGame.xml", nullptr, &manager));
    ASSERT_TRUE(root);
    root->SetPos({0, 0, 1440, 900}, false);
    CControlUI* top = root->FindControlByName(L"topBg");
    // Matches the caption height checked below, so the visible bar and the band that drags the
    // window cover the same 32 pixels.
    EXPECT_EQ(top->GetHeight(), 32);
    EXPECT_EQ(top->GetPos().right, 1440);
    EXPECT_EQ(manager.GetCaptionRect().bottom, 32);
    EXPECT_FALSE(root->FindControlByName(L"restorebtn")->IsVisible());
    // The buttons stay at the right edge whatever the width.
    root->SetPos({0, 0, 1000, 700}, false);
    EXPECT_EQ(root->FindControlByName(L"closebtn")->GetPos().right, 1000);
    EXPECT_LE(root->FindControlByName(L"closebtn")->GetPos().bottom, 32);
}
