/*
 * Tests SimpleApp by calling its methods directly, without running the engine. One test builds a
 * command line, passes it through OnBeforeCommandLineProcessing and compares the whole argument
 * list. The other checks that the app acts as its own browser process handler and that the
 * references it hands out are counted and released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/simple_app.h"

namespace {

std::vector<std::wstring> SwitchesAfterProcessing(const wchar_t* processType,
                                                  const wchar_t* initial) {
    CefRefPtr<SimpleApp> app(new SimpleApp());
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromString(initial);
    app->OnBeforeCommandLineProcessing(processType, line);
    return line->GetArgv();
}

// Every process, whatever its type, gains exactly the three switches, in
// order, after whatever it already had.
TEST(SimpleAppTest, AppendsTheThreeSwitchesInOrderInEveryProcess) {
    const std::vector<std::wstring> expected_tail = {L"--disable-web-security",
                                                     L"--enable-system-flash", L"--enable-npapi"};
    struct Case {
        const wchar_t* type;
        const wchar_t* initial;
        // The switches `initial` already has, without the program name; they must come first and
        // unchanged. For the renderer row the full result is --type=renderer followed by the three
        // added switches.
        std::vector<std::wstring> head;
    } cases[] = {
        {L"", L"tessarind.exe", {}},
        {L"renderer", L"tessarind.exe --type=renderer", {L"--type=renderer"}},
        {L"gpu-process",
         L"tessarind.exe --type=gpu-process --lang=zh-CN",
         {L"--type=gpu-process", L"--lang=zh-CN"}},
        // Already present: still appended, the command line is not read.
        {L"", L"tessarind.exe --enable-npapi", {L"--enable-npapi"}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> want = c.head;
        want.insert(want.end(), expected_tail.begin(), expected_tail.end());
        EXPECT_EQ(SwitchesAfterProcessing(c.type, c.initial), want) << c.initial;
    }
}

TEST(SimpleAppTest, IsItsOwnBrowserProcessHandlerAndOffersNoOtherHandler) {
    CefRefPtr<SimpleApp> app(new SimpleApp());
    // `app` holds the single reference at the start, the baseline for the two later counts.
    EXPECT_TRUE(app->HasOneRef());
    {
        CefRefPtr<CefBrowserProcessHandler> first = app->GetBrowserProcessHandler();
        CefRefPtr<CefBrowserProcessHandler> second = app->GetBrowserProcessHandler();
        EXPECT_EQ(first.get(), static_cast<CefBrowserProcessHandler*>(app.get()));
        EXPECT_EQ(first.get(), second.get());
        // `first` and `second` each hold a reference of their own beside the one in `app`.
        EXPECT_FALSE(app->HasOneRef());
    }
    // Each call's reference was released with its holder.
    EXPECT_TRUE(app->HasOneRef());
    EXPECT_EQ(app->GetRenderProcessHandler().get(), nullptr);
    EXPECT_EQ(app->GetResourceBundleHandler().get(), nullptr);
}

}  // namespace
