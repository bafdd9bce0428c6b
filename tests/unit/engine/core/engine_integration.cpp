// The engine API driven directly against real Chromium and a loopback HTTP
// server (tests/engine/run_engine_integration.py starts both). One engine per
// process, as in the client: the tests share it and the last one shuts it
// down with browsers still open.
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine_integration_support.h"
#include "message_pump.h"

using namespace enginetest;
using test_support::PumpUntil;

namespace {

// Set in StartEngine and compared with the thread recorded in each event, to show that callbacks
// come from elsewhere.
DWORD g_main_thread = 0;
// DevToolsList appends a file name straight to this, so it has to end with a separator, as the
// folder from MakeProfileFolder does.
std::wstring g_profile;
HWND g_host = nullptr;
// In milliseconds; the upper limit of a wait, not a delay, since PumpUntil ends as soon as its
// condition holds.
constexpr DWORD kWait = 20000;
// Declared ahead because the shutdown test asks both before their definitions further down.
bool FaultRun();
bool NoChromiumRun();

// One object serves as the app and as its own browser process handler, with a single reference
// count for both roles.
class TestApp : public CefApp, public CefBrowserProcessHandler {
public:
    void OnBeforeCommandLineProcessing(const CefString& type,
                                       CefRefPtr<CefCommandLine> line) override {
        // Lifts the same-origin rule. The cross-site frame test depends on it: there the parent
        // page reads the text of a frame on another host to build its title.
        line->AppendSwitch("--disable-web-security");
        // Audio contexts run without a click, so hiding has sound to silence.
        line->AppendSwitchWithValue("autoplay-policy", "no-user-gesture-required");
    }
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    IMPLEMENT_REFCOUNTING(TestApp);
};

std::wstring MakeProfileFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Process id and tick count together keep runs apart, also when an id is used again. The
    // trailing backslash lets callers append file names directly.
    std::wstring dir = std::wstring(temp) + L"engine-it-" +
                       std::to_wstring(::GetCurrentProcessId()) + L"-" +
                       std::to_wstring(::GetTickCount64()) + L"\\";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void StartEngine() {
    g_main_thread = ::GetCurrentThreadId();
    // The runner may hand in a profile folder another Chromium holds.
    const char* forced = std::getenv("ENGINE_TEST_PROFILE");
    g_profile = forced ? CefString(forced).ToWString() : MakeProfileFolder();
    CefSettings settings;
    // The engine runs its callbacks on a thread of its own, so the main thread stays free to pump
    // messages while a test waits.
    settings.multi_threaded_message_loop = 1;
    settings.cache_path = g_profile;
    settings.locale = L"en-US";
    CefRefPtr<CefApp> app = new TestApp();
    CefInitialize(CefMainArgs(::GetModuleHandleW(nullptr)), settings, app, nullptr);
    g_host = CreateHostWindow(800, 600);
}

// The browser arrives asynchronously, so client->Browser() should be used only after an event such
// as a title has been seen. The rectangle holds edges, not sizes: {0, 400, 640, 600} is 640 wide
// and 200 high.
CefRefPtr<RecordingClient> OpenBrowser(const std::wstring& url, HWND parent = nullptr,
                                       RECT rect = {0, 0, 640, 400},
                                       const CefBrowserSettings& settings = {}) {
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefWindowInfo info;
    info.SetAsChild(parent ? parent : g_host, rect);
    CefBrowserHost::CreateBrowser(info, client.get(), url, settings, nullptr);
    return client;
}

// Returns false when the title has not come within kWait; tests assert on it where the following
// steps need the page.
bool WaitTitle(RecordingClient& c, const std::wstring& title) {
    return PumpUntil([&] { return HasTitle(c, title); }, kWait);
}

// The page targets Chromium has now, from its DevTools HTTP list.
std::string DevToolsList() {
    // Chromium writes the port it chose into this file in its profile folder, as the first line. A
    // missing file leaves port at 0, and the result is then empty.
    std::ifstream f(std::filesystem::path(g_profile + L"DevToolsActivePort"));
    int port = 0;
    f >> port;
    if (!port) return {};
    HINTERNET s = ::WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET c = ::WinHttpConnect(s, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
    HINTERNET r = ::WinHttpOpenRequest(c, L"GET", L"/json/list", nullptr, nullptr, nullptr, 0);
    std::string body;
    if (::WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0) &&
        ::WinHttpReceiveResponse(r, nullptr)) {
        // The data has no terminator, so each chunk is appended by its byte count. A successful
        // read of zero bytes marks the end of the body.
        char buf[4096];
        DWORD got = 0;
        while (::WinHttpReadData(r, buf, sizeof buf, &got) && got) body.append(buf, got);
    }
    ::WinHttpCloseHandle(r);
    ::WinHttpCloseHandle(c);
    ::WinHttpCloseHandle(s);
    return body;
}

TEST(EngineLifecycle, QuitBeforeRunCountsOnceAndQuitFromAnyThread) {
    CefQuitMessageLoop();
    // This run must use up the earlier quit. If that quit stayed pending, the second run below
    // would return at once too, and the measured wait would fall short.
    CefRunMessageLoop();  // returns at once: the earlier quit
    std::thread other([] {
        ::Sleep(200);
        CefQuitMessageLoop();
    });
    const ULONGLONG t0 = ::GetTickCount64();
    CefRunMessageLoop();  // waits for the other thread's quit
    const ULONGLONG waited = ::GetTickCount64() - t0;
    other.join();
    // The other thread sleeps 200 ms but starts before t0 is taken, and the tick count moves in
    // coarse steps, hence the lower bound of 150.
    EXPECT_GE(waited, 150u);
}

TEST(EngineBrowsers, CreatesChildWindowAndCallsBackOnTheEngineThread) {
    const ULONGLONG created_at = ::GetTickCount64();
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/index.html"));
    ASSERT_TRUE(WaitTitle(*client, L"Index"));
    CefRefPtr<CefBrowser> browser = client->Browser();
    ASSERT_TRUE(browser);
    auto browses = client->EventsOf("browse");
    ASSERT_FALSE(browses.empty());
    std::printf("create-browser to first OnBeforeBrowse: %llu ms, to title: %llu ms\n",
                browses[0].at - created_at, client->EventsOf("title").back().at - created_at);
    HWND hwnd = browser->GetHost()->GetWindowHandle();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(::GetParent(hwnd), g_host);
    EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(browser->IsSame(browser->GetMainFrame()->GetBrowser()));
    auto events = client->Events();
    ASSERT_FALSE(events.empty());
    // The client has to learn of its browser before any other callback can refer to it, so this
    // event comes first. Its thread is the yardstick for all the later ones.
    EXPECT_EQ(events.front().kind, "created");
    const DWORD engine_thread = events.front().thread;
    EXPECT_NE(engine_thread, g_main_thread);
    // The browser window belongs to the engine thread although its parent belongs to the main
    // thread, so messages between the two cross threads.
    EXPECT_EQ(::GetWindowThreadProcessId(hwnd, nullptr), engine_thread);
    bool saw_browse = false;
    for (const Event& e : events) {
        EXPECT_EQ(e.thread, engine_thread) << e.kind;
        if (e.kind == "browse" && e.url == ServerUrl(L"/index.html")) {
            saw_browse = true;
            EXPECT_TRUE(e.main_frame);
            // In a browse event, flag holds is_redirect; a plain first load must not have it set.
            EXPECT_FALSE(e.flag);
        }
    }
    EXPECT_TRUE(saw_browse);
    browser->GetHost()->CloseBrowser(true);
    // CloseBrowser does not wait for the close callback, so the test pumps until it has been
    // recorded.
    ASSERT_TRUE(PumpUntil([&] { return client->EventsOf("close").size() == 1; }, kWait));
    EXPECT_EQ(client->EventsOf("close")[0].thread, engine_thread);
}

TEST(EngineNavigation, SubFrameRedirectHopsAndLoadStringIntoSubFrame) {
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/frames.html"));
    ASSERT_TRUE(WaitTitle(*client, L"child:original"));
    CefRefPtr<CefFrame> child;
    bool saw_redirect_hop = false, saw_first_hop = false;
    // The frame's load shows up as two browse events: first the /redirect address without the
    // flag, then /child.html with it. The frame object from the second one is kept and used after
    // the callback is over.
    for (const Event& e : client->EventsOf("browse")) {
        if (e.url.find(L"/redirect?to=") != std::wstring::npos) {
            saw_first_hop = true;
            EXPECT_FALSE(e.main_frame);
            EXPECT_FALSE(e.flag);
        }
        if (e.url == ServerUrl(L"/child.html")) {
            saw_redirect_hop = true;
            EXPECT_FALSE(e.main_frame);
            EXPECT_TRUE(e.flag) << "redirect hop without is_redirect";
            child = e.frame;
        }
    }
    EXPECT_TRUE(saw_first_hop);
    ASSERT_TRUE(saw_redirect_hop);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->IsMain());
    child->LoadString("<p id=\"marker\">replaced</p>", ServerUrl(L"/child.html"));
    // The title is made by the parent page from the child's text, so it proves that the new
    // content landed in the subframe and the main page survived.
    EXPECT_TRUE(WaitTitle(*client, L"child:replaced"));
    client->Browser()->GetHost()->CloseBrowser(true);
}

TEST(EngineNavigation, CrossSiteSubFrameIsControlledAndTakesLoadString) {
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/frames-cross.html"));
    // The parent page reads the cross-site frame: both live in one renderer.
    ASSERT_TRUE(WaitTitle(*client, L"child:original"));
    CefRefPtr<CefFrame> child;
    for (const Event& e : client->EventsOf("browse")) {
        // The redirect flag picks the final hop on the other host, whose frame object must still
        // accept LoadString once the frame holds a page of another site.
        if (e.url.find(L"localhost") != std::wstring::npos && e.flag) child = e.frame;
    }
    ASSERT_TRUE(child) << "no redirect hop seen in the cross-site frame";
    EXPECT_FALSE(child->IsMain());
    child->LoadString("<p id=\"marker\">cross</p>", L"");
    EXPECT_TRUE(WaitTitle(*client, L"child:cross"));
    client->Browser()->GetHost()->CloseBrowser(true);
}

TEST(EngineNavigation, CancelledNavigationKeepsThePageAndReportsAborted) {
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/index.html"));
    ASSERT_TRUE(WaitTitle(*client, L"Index"));
    CefRefPtr<CefBrowser> browser = client->Browser();
    browser->GetMainFrame()->LoadURL(ServerUrl(L"/titles.html?cancelme"));
    // Cancelling is reported as a load error and not silently dropped, so the error event is the
    // signal that the cancelled load is over.
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("error").empty(); }, kWait));
    Event error = client->EventsOf("error")[0];
    EXPECT_EQ(error.code, ERR_ABORTED);
    EXPECT_EQ(error.text, L"ERR_ABORTED");
    // A later load still works and the cancelled page never showed.
    browser->GetMainFrame()->LoadURL(ServerUrl(L"/titles.html"));
    ASSERT_TRUE(WaitTitle(*client, L"third"));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToWString(), ServerUrl(L"/titles.html"));
    auto titles = client->EventsOf("title");
    // Title events carry the title text in their url field, so this compares a title and not an
    // address.
    EXPECT_EQ(titles.back().url, L"third");
    browser->GetHost()->CloseBrowser(true);
}

TEST(EngineErrors, LoadErrorsCarryChromiumNumbersAndTheFailingFrame) {
    CefRefPtr<RecordingClient> client = OpenBrowser(ClosedPortUrl(L"/"));
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("error").empty(); }, kWait));
    Event main_error = client->EventsOf("error")[0];
    EXPECT_EQ(main_error.code, ERR_CONNECTION_REFUSED);
    EXPECT_EQ(main_error.text, L"ERR_CONNECTION_REFUSED");
    EXPECT_EQ(main_error.url, ClosedPortUrl(L"/"));
    EXPECT_TRUE(main_error.main_frame);
    // The error page the client loads into the failed frame shows.
    main_error.frame->LoadString("<title>error page</title>", main_error.url);
    EXPECT_TRUE(WaitTitle(*client, L"error page"));

    client->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/badframe.html"));
    // Events pile up in the client, so the main frame's error stays at index 0 and the subframe's
    // is expected at index 1. The LoadString above must therefore not produce an error of its own.
    ASSERT_TRUE(PumpUntil([&] { return client->EventsOf("error").size() >= 2; }, kWait));
    Event frame_error = client->EventsOf("error")[1];
    EXPECT_EQ(frame_error.code, ERR_CONNECTION_REFUSED);
    EXPECT_FALSE(frame_error.main_frame);
    EXPECT_EQ(frame_error.url, ClosedPortUrl(L"/frame.html"));
    client->Browser()->GetHost()->CloseBrowser(true);
}

TEST(EnginePopups, EveryRequestAsksTheClientAndNoWindowIsLeft) {
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/popup.html"));
    ASSERT_TRUE(WaitTitle(*client, L"Popup"));
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("popup").empty(); }, kWait));
    Event scripted = client->EventsOf("popup")[0];
    EXPECT_EQ(scripted.url, ServerUrl(L"/popup-script.html"));
    // For popup events, text holds the target window name and code the requested width.
    EXPECT_EQ(scripted.text, L"scriptwin");
    EXPECT_EQ(scripted.code, 300);  // width from the features
    // A real click on the target=_blank link, through the browser window.
    HWND hwnd = client->Browser()->GetHost()->GetWindowHandle();
    // A condition that is never true turns PumpUntil into a plain delay that keeps messages
    // flowing; here it gives the page half a second before the click.
    PumpUntil([] { return false; }, 500);
    ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    ASSERT_TRUE(PumpUntil([&] { return client->EventsOf("popup").size() >= 2; }, kWait));
    Event clicked = client->EventsOf("popup")[1];
    EXPECT_EQ(clicked.url, ServerUrl(L"/popup-target.html"));
    EXPECT_TRUE(clicked.flag) << "a click is a user gesture";
    // A second for an unwanted window to turn up, so that its absence from the list below means
    // something.
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(DevToolsList().find("popup-target"), std::string::npos) << DevToolsList();
    // Cancelled before it ran: the pop-up never asked the server for its page.
    CefRefPtr<RecordingClient> check =
        OpenBrowser(ServerUrl(L"/requested?path=/popup-target.html"), nullptr, {0, 400, 320, 600});
    // The title gives the server's own count of requests for that path, which would also catch a
    // page that was fetched and then closed quickly.
    EXPECT_TRUE(WaitTitle(*check, L"requested:0"));
    check->Browser()->GetHost()->CloseBrowser(true);
    // The opener must still have its window: refusing the pop-ups may not take the browser that
    // asked for them along.
    EXPECT_EQ(::GetWindow(g_host, GW_CHILD) != nullptr, true);
    client->Browser()->GetHost()->CloseBrowser(true);
}

TEST(EngineBrowsers, TwoBrowsersShareCookies) {
    CefRefPtr<RecordingClient> first = OpenBrowser(ServerUrl(L"/setcookie"));
    ASSERT_TRUE(WaitTitle(*first, L"cookie set"));
    const ULONGLONG created_at = ::GetTickCount64();
    CefRefPtr<RecordingClient> second =
        OpenBrowser(ServerUrl(L"/showcookie"), nullptr, {0, 400, 640, 600});
    // The first browser is still open here. Its cookie is visible because both browsers run on the
    // one engine and profile.
    ASSERT_TRUE(WaitTitle(*second, L"cookie:shared=yes"));
    std::printf("create-browser (Chromium running) to first OnBeforeBrowse: %llu ms\n",
                second->EventsOf("browse").at(0).at - created_at);
    EXPECT_FALSE(first->Browser()->IsSame(second->Browser()));
    first->Browser()->GetHost()->CloseBrowser(true);
    second->Browser()->GetHost()->CloseBrowser(true);
}

TEST(EngineBrowsers, LocalStorageFollowsEachBrowsersSettings) {
    CefBrowserSettings enabled, disabled;
    // The two browsers load the same address side by side, so only the per-browser setting can
    // explain different titles.
    enabled.local_storage = STATE_ENABLED;
    disabled.local_storage = STATE_DISABLED;
    CefRefPtr<RecordingClient> on =
        OpenBrowser(ServerUrl(L"/storage.html"), nullptr, {0, 0, 320, 200}, enabled);
    CefRefPtr<RecordingClient> off =
        OpenBrowser(ServerUrl(L"/storage.html"), nullptr, {320, 0, 640, 200}, disabled);
    EXPECT_TRUE(WaitTitle(*on, L"storage:usable"));
    EXPECT_TRUE(WaitTitle(*off, L"storage:blocked"));
    on->Browser()->GetHost()->CloseBrowser(true);
    off->Browser()->GetHost()->CloseBrowser(true);
}

TEST(EngineBrowsers, DestroyingTheParentClosesTheBrowserOnce) {
    HWND parent = CreateHostWindow(400, 300);
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/index.html"), parent);
    ASSERT_TRUE(WaitTitle(*client, L"Index"));
    ::DestroyWindow(parent);
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("close").empty(); }, kWait));
    // Pumping goes on for 300 ms after the first close event, so that a second one, say from both
    // the window's destruction and the engine's own cleanup, would be counted.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(client->EventsOf("close").size(), 1u);
    EXPECT_NE(client->EventsOf("close")[0].thread, g_main_thread);
}

// What hiding.html reports in its title.
struct HidingPage {
    std::wstring visibility, audio, muted;
    long frames = -1, ticks = -1, volume_changes = -1;
};

// Reads the newest title, for example "visible 12 3 running 0 false": visibility, frames, ticks,
// audio state, volume changes, muted. The strings are filled in only if all six fields parse, but
// swscanf writes the counters directly, so callers should check visibility before they trust the
// numbers.
HidingPage LastHidingState(RecordingClient& client) {
    HidingPage p;
    std::vector<Event> titles = client.EventsOf("title");
    if (titles.empty()) return p;
    // Each buffer is one character longer than the width in its format field, which leaves room
    // for the terminator.
    wchar_t vis[32] = {}, audio[32] = {}, muted[16] = {};
    if (swscanf(titles.back().url.c_str(), L"%31ls %ld %ld %31ls %ld %15ls", vis, &p.frames,
                &p.ticks, audio, &p.volume_changes, muted) == 6) {
        p.visibility = vis;
        p.audio = audio;
        p.muted = muted;
    }
    return p;
}

// The title is parsed afresh on each poll, so the condition has to hold for one single report and
// cannot be met by values from different ones.
bool WaitHiding(RecordingClient& client, const std::function<bool(const HidingPage&)>& done) {
    return PumpUntil([&] { return done(LastHidingState(client)); }, kWait);
}

TEST(EngineHiding, AHiddenPageIsHiddenSilentAndStillTicksUntilShownAgain) {
    // Side by side: a page whose window is covered whole is hidden too.
    CefRefPtr<RecordingClient> hidden =
        OpenBrowser(ServerUrl(L"/hiding.html"), nullptr, {0, 0, 390, 300});
    CefRefPtr<RecordingClient> other =
        OpenBrowser(ServerUrl(L"/hiding.html"), nullptr, {400, 0, 790, 300});
    // More than five frames shows that animation is really running, so a later standstill can be
    // put down to hiding.
    auto playing = [](const HidingPage& p) {
        return p.visibility == L"visible" && p.audio == L"running" && p.frames > 5;
    };
    auto last_title = [](RecordingClient& c) {
        auto titles = c.EventsOf("title");
        return titles.empty() ? std::string("(no title)") : CefString(titles.back().url).ToString();
    };
    ASSERT_TRUE(WaitHiding(*hidden, playing)) << last_title(*hidden);
    ASSERT_TRUE(WaitHiding(*other, playing)) << last_title(*other);
    CefRefPtr<CefBrowserHost> host = hidden->Browser()->GetHost();

    host->WasHidden(true);
    ASSERT_TRUE(WaitHiding(*hidden, [](const HidingPage& p) {
        return p.visibility == L"hidden" && p.audio == L"suspended" && p.volume_changes >= 1;
    }));
    // The baseline is taken only after the page itself has reported being hidden; frames drawn
    // between the call and that report would otherwise spoil the comparison.
    const HidingPage before = LastHidingState(*hidden);
    PumpUntil([] { return false; }, 2500);
    const HidingPage after = LastHidingState(*hidden);
    EXPECT_EQ(after.frames, before.frames) << "no animation frames while hidden";
    EXPECT_GT(after.ticks, before.ticks) << "timers go on while hidden";
    EXPECT_EQ(after.muted, L"false") << "the page still sees its own muted state";
    EXPECT_EQ(after.volume_changes, 1) << "muted once, not again and again";
    // Another browser is not hidden with it.
    EXPECT_TRUE(playing(LastHidingState(*other))) << last_title(*other);

    host->WasHidden(false);
    ASSERT_TRUE(WaitHiding(*hidden, [](const HidingPage& p) {
        // Hiding made the first volume change and showing again makes the second; a higher count
        // would mean that sound was switched more often than needed.
        return p.visibility == L"visible" && p.audio == L"running" && p.volume_changes == 2;
    }));
    // Frames are counted from here, since the old total already exceeds any small fixed limit and
    // would prove nothing about animation resuming.
    const long frames = LastHidingState(*hidden).frames;
    EXPECT_TRUE(WaitHiding(*hidden, [&](const HidingPage& p) { return p.frames > frames + 5; }));
    EXPECT_EQ(LastHidingState(*hidden).muted, L"false");
    for (auto* c : {&hidden, &other}) (*c)->Browser()->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return hidden->EventsOf("close").size() == 1 && other->EventsOf("close").size() == 1;
        },
        kWait));
}

TEST(EngineFloods, TitleAndPopupFloodsStayBounded) {
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/flood.html"));
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("title").empty(); }, kWait));
    // The engine thread keeps answering its windows during the flood.
    HWND hwnd = client->Browser()->GetHost()->GetWindowHandle();
    DWORD_PTR ignored = 0;
    // The call succeeds only if the thread that owns the window handles the message within five
    // seconds, so it detects an engine thread stuck in the flood.
    EXPECT_TRUE(::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored));
    const bool done = PumpUntil([&] { return HasTitle(*client, L"flood done"); }, 30000);
    // Copied before the assertion, so that a timeout can report how many titles came and how the
    // last one began.
    auto titles = client->EventsOf("title");
    ASSERT_TRUE(done) << titles.size() << " titles, last "
                      << (titles.empty() ? 0 : titles.back().url.size()) << " chars: "
                      << (titles.empty() ? std::string()
                                         : CefString(titles.back().url.substr(0, 40)).ToString());
    // Coalesced: far fewer reports than the 6000 changes.
    EXPECT_LT(client->EventsOf("title").size(), 1000u);
    EXPECT_LT(client->EventsOf("popup").size(), 1000u);
    // The 10 MB title reaches the client cut short, if at all (a newer
    // title may supersede it): nothing of that size crosses the engine.
    for (const Event& e : titles) EXPECT_LE(e.url.size(), 262144u);
    client->Browser()->GetHost()->CloseBrowser(true);
}

// Last: shutdown with browsers open, while the engine thread is inside a
// SendMessage to a main-thread window.
TEST(EngineZShutdown, ClosesEveryBrowserOnceWithoutDeadlock) {
    // GoogleTest runs suites in the order they are defined, so the fault and no-Chromium tests
    // come after this one. In their runs the engine must still be up, so this test steps aside.
    if (FaultRun() || NoChromiumRun()) GTEST_SKIP();
    HWND target = CreateHostWindow(100, 100);
    CefRefPtr<RecordingClient> a = OpenBrowser(ServerUrl(L"/index.html"));
    CefRefPtr<RecordingClient> b =
        OpenBrowser(ServerUrl(L"/titles.html"), nullptr, {0, 300, 640, 600});
    ASSERT_TRUE(WaitTitle(*a, L"Index"));
    ASSERT_TRUE(WaitTitle(*b, L"first"));
    // on_browse runs on the engine thread, and SendMessage blocks it until the main thread takes
    // the message. CefShutdown therefore has to keep handling sent messages while it waits, or
    // each thread would wait for the other.
    b->on_browse = [target](const std::wstring&) { ::SendMessageW(target, WM_NULL, 0, 0); };
    b->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/index.html"));
    const ULONGLONG t0 = ::GetTickCount64();
    CefShutdown();
    const ULONGLONG took = ::GetTickCount64() - t0;
    // Checked without pumping: both close callbacks must be finished by the time CefShutdown
    // returns.
    EXPECT_EQ(a->EventsOf("close").size(), 1u);
    EXPECT_EQ(b->EventsOf("close").size(), 1u);
    CefShutdown();        // a second call does nothing
    CefRunMessageLoop();  // returns at once once shut down
    std::printf("shutdown with two browsers took %llu ms\n", took);
}

bool FaultRun() { return std::getenv("ENGINE_TEST_FAULTS") != nullptr; }

bool NoChromiumRun() {
    return CefCommandLine::GetGlobalCommandLine()->HasSwitch("engine-browser-path");
}

// Wine's kernel32 exports this function; where it is missing, the result is an empty path.
// Trailing slashes are cut so that the path can be followed by the space KillChromium puts after
// it.
std::string UnixProfile() {
    using Fn = char*(__cdecl*)(const wchar_t*);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    std::string path = fn ? fn(g_profile.c_str()) : "";
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// Kills this engine's Chromium (its main process) the hard way.
void KillChromium() {
    // The pattern is matched against whole command lines. The space at its end closes the profile
    // path, so a folder whose name merely begins the same is not hit.
    std::string pattern =
        "--headless --remote-debugging-port=0 --user-data-dir=" + UnixProfile() + " ";
    // The double dash ends pkill's options; without it the pattern, which begins with dashes
    // itself, would be taken for one.
    std::wstring line = L"/usr/bin/pkill -9 -f -- \"" + CefString(pattern).ToWString() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line it is given, so it gets the string's own
    // modifiable buffer.
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &pi));
    if (pi.hThread) ::CloseHandle(pi.hThread);
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
}

// Counts repeats of a title, which tells a page that was loaded again from one that was seen
// earlier.
size_t CountTitle(RecordingClient& c, const std::wstring& title) {
    size_t n = 0;
    for (const Event& e : c.EventsOf("title")) n += e.url == title;
    return n;
}

// Run by the runner in a process of its own (ENGINE_TEST_FAULTS set).
TEST(EngineFaults, ChromiumDeathRestartsOnceThenLoadsFail) {
    if (!FaultRun()) GTEST_SKIP() << "needs a process of its own";
    // A cookie set a moment before the crash, long before Chromium writes
    // its cookie store to disk.
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/setcookie"));
    ASSERT_TRUE(WaitTitle(*client, L"cookie set"));
    client->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/index.html"));
    ASSERT_TRUE(WaitTitle(*client, L"Index"));
    KillChromium();
    // Restarted: the browser's page is opened again on its last URL.
    ASSERT_TRUE(PumpUntil([&] { return CountTitle(*client, L"Index") >= 2; }, kWait));
    // The restart must stay invisible to the client: the same browser goes on, without a close
    // callback.
    EXPECT_TRUE(client->EventsOf("close").empty());
    // The engine put the cookie back into the new Chromium.
    client->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/showcookie"));
    EXPECT_TRUE(WaitTitle(*client, L"cookie:shared=yes"));
    client->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/titles.html"));
    ASSERT_TRUE(WaitTitle(*client, L"third"));

    // A second death within a minute: no more restarts; loads fail.
    KillChromium();
    // Gives the kill time to take effect and the engine time to notice it before the next load is
    // requested.
    PumpUntil([] { return false; }, 1500);
    client->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("error").empty(); }, kWait));
    Event error = client->EventsOf("error")[0];
    EXPECT_EQ(error.code, ERR_FAILED);
    EXPECT_EQ(error.url, ServerUrl(L"/index.html"));
    CefRefPtr<RecordingClient> late = OpenBrowser(ServerUrl(L"/titles.html"));
    ASSERT_TRUE(PumpUntil([&] { return !late->EventsOf("error").empty(); }, kWait));
    // A browser opened after Chromium is gone for good is still created, and only its load fails,
    // so clients need no separate path for this case.
    EXPECT_EQ(late->EventsOf("created").size(), 1u);
    EXPECT_EQ(late->EventsOf("error")[0].code, ERR_FAILED);
    // Shuts down here so that the close events can be counted; the call at the end of main then
    // finds nothing left to do.
    CefShutdown();
    EXPECT_EQ(client->EventsOf("close").size(), 1u);
    EXPECT_EQ(late->EventsOf("close").size(), 1u);
}

// Run by the runner with --engine-browser-path naming a missing program.
TEST(EngineNoChromium, BrowsersStillArriveAndEveryLoadReportsAnError) {
    if (!NoChromiumRun()) GTEST_SKIP() << "needs --engine-browser-path=<missing>";
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return !client->EventsOf("error").empty(); }, kWait));
    // The browser object and its window do not depend on Chromium, so creation is reported once
    // even though nothing can be loaded.
    ASSERT_EQ(client->EventsOf("created").size(), 1u);
    Event error = client->EventsOf("error")[0];
    EXPECT_EQ(error.code, ERR_FAILED);
    EXPECT_EQ(error.text, L"ERR_FAILED");
    EXPECT_EQ(error.url, ServerUrl(L"/index.html"));
    EXPECT_TRUE(error.main_frame);
    EXPECT_TRUE(::IsWindow(client->Browser()->GetHost()->GetWindowHandle()));
    client->Browser()->GetMainFrame()->LoadURL(ServerUrl(L"/titles.html"));
    // A failed load must not use up the browser: the second LoadURL has to bring an error of its
    // own.
    ASSERT_TRUE(PumpUntil([&] { return client->EventsOf("error").size() >= 2; }, kWait));
    client->Browser()->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return client->EventsOf("close").size() == 1; }, kWait));
}

// Runs in place of the tests: it opens one page, announces itself and then stays until it is
// killed from outside. It returns 1 if the page did not load.
int KillProbe() {
    StartEngine();
    CefRefPtr<RecordingClient> client = OpenBrowser(ServerUrl(L"/index.html"));
    if (!WaitTitle(*client, L"Index")) return 1;
    // Our Unix pid, for the runner's kill -9.
    std::ifstream stat("Z:\\proc\\self\\stat");
    std::string pid;
    stat >> pid;
    std::string profile;
    using Fn = char*(__cdecl*)(const wchar_t*);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (fn) profile = fn(g_profile.c_str());
    std::printf("READY %s %s\n", pid.c_str(), profile.c_str());
    // Output to a pipe is buffered and this process does not end by itself, so without the flush
    // the reader could wait for the line forever.
    std::fflush(stdout);
    // Keeps the main thread pumping, so the engine stays in normal operation until the kill
    // arrives.
    for (;;) PumpUntil([] { return false; }, 1000);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Looked for before GoogleTest starts, since the probe sets up its own engine and must not
        // run any test.
        if (std::string(argv[i]) == "--kill-probe") return KillProbe();
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Started once for all tests, because the engine can be brought up only once in a process.
    StartEngine();
    int result = RUN_ALL_TESTS();
    // Covers runs in which no test shut the engine down; after one that did, this second call has
    // no effect.
    CefShutdown();
    return result;
}
