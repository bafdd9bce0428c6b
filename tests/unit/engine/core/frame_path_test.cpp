// The pure parts of the engine's frame paths: which path it takes, where a
// page's own window goes inside the client's, the X helper's line protocol
// and Chromium's arguments on each path.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "chromium/args.h"
#include "chromium/link_secret.h"
#include "native/frame_path.h"

using namespace engine;

namespace {

struct PathCase {
    const wchar_t* requested;
    bool wine, display, helper;
    FramePath expected;
};

bool Has(const std::vector<std::wstring>& v, const std::wstring& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(FramePathChoice, NativeOnlyWhereEveryPartIsThereElseTheScreencast) {
    const PathCase cases[] = {
        {L"", true, true, true, FramePath::kNative},
        {L"auto", true, true, true, FramePath::kNative},
        {L"native", true, true, true, FramePath::kNative},
        {L"screencast", true, true, true, FramePath::kScreencast},
        // Asked for but impossible under Wine: the screencast, not a blank view.
        {L"native", true, false, true, FramePath::kScreencast},
        {L"native", true, true, false, FramePath::kScreencast},
        // Windows: the page's own top-level window as the view's child, only
        // when asked for until it is verified there.
        {L"", false, false, false, FramePath::kScreencast},
        {L"native", false, false, false, FramePath::kNative},
        {L"screencast", false, false, false, FramePath::kScreencast},
        {L"", true, true, false, FramePath::kScreencast},
        {L"bogus", true, true, true, FramePath::kNative},  // unknown: as auto
    };
    for (const PathCase& c : cases) {
        FramePathPlatform p{c.wine, c.display, c.helper};
        EXPECT_EQ(ChooseFramePath(c.requested, p), c.expected)
            << "asked " << CefString(c.requested).ToString() << " wine " << c.wine << " display "
            << c.display << " helper " << c.helper;
    }
}

TEST(FramePathGeometry, ChromiumsFrameIsMeasuredFromThePagesOuterAndInnerSizes) {
    struct Case {
        int ow, oh, iw, ih;
        FrameInsets want;
    } cases[] = {
        {945, 1060, 937, 969, {4, 87, 4, 4}},  // a normal window: borders, tool bar
        {800, 600, 800, 600, {0, 0, 0, 0}},    // nothing around the page
        {809, 600, 800, 560, {4, 36, 5, 4}},   // an odd width: the extra pixel right
        {800, 602, 800, 600, {0, 2, 0, 0}},    // no borders: all of it on top
        {700, 500, 800, 600, {0, 0, 0, 0}},    // inner larger (zoomed): nothing to clip
    };
    for (const Case& c : cases) {
        FrameInsets in = InsetsFromSizes(c.ow, c.oh, c.iw, c.ih);
        EXPECT_EQ(in.left, c.want.left) << c.ow << "x" << c.oh;
        EXPECT_EQ(in.top, c.want.top) << c.ow << "x" << c.oh;
        EXPECT_EQ(in.right, c.want.right) << c.ow << "x" << c.oh;
        EXPECT_EQ(in.bottom, c.want.bottom) << c.ow << "x" << c.oh;
    }
}

TEST(FramePathGeometry, ThePageGoesWhereTheViewIsInsideItsTopLevel) {
    // The game window at (925, 370); its view 4 px in and below the band.
    RECT r = EmbedRect({929, 402, 1539, 847}, {925, 370, 1545, 860});
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 32);
    EXPECT_EQ(r.right - r.left, 610);
    EXPECT_EQ(r.bottom - r.top, 445);
    // Full screen: the view covers its top-level.
    r = EmbedRect({0, 0, 1920, 1080}, {0, 0, 1920, 1080});
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1920);
    // A view laid out to nothing yet still names a window (1 x 1).
    r = EmbedRect({50, 60, 50, 60}, {0, 0, 100, 100});
    EXPECT_EQ(r.right - r.left, 1);
    EXPECT_EQ(r.bottom - r.top, 1);
}

TEST(FramePathHelper, CommandsAreTheLinesTheHelperReads) {
    EmbedPlacement p;
    p.parent = 0x1400003;
    p.rect = {4, 32, 614, 477};
    p.insets = {4, 87, 4, 4};
    EXPECT_EQ(EmbedCommand("tessarind-page-2-1", {642, 480}, p, true, RGB(0x07, 0x06, 0x0a)),
              "embed tessarind-page-2-1 642 480 1400003 4 32 610 445 4 87 4 4 1 07060a");
    EXPECT_EQ(EmbedCommand("t", {642, 480}, p, false, RGB(0xff, 0x10, 0x00)),
              "embed t 642 480 1400003 4 32 610 445 4 87 4 4 0 ff1000");
    EXPECT_EQ(PlaceCommand("t", p), "place t 1400003 4 32 610 445 4 87 4 4");
    EXPECT_EQ(ShowCommand("t", false), "show t 0");
    EXPECT_EQ(ShowCommand("t", true), "show t 1");
    EXPECT_EQ(ReleaseCommand("t"), "release t");
    EmbedPlacement q = p;
    EXPECT_TRUE(q == p);
    q.insets.top = 88;
    EXPECT_FALSE(q == p) << "a changed frame is a new placement";
}

TEST(FramePathHelper, EventsAreParsedAndAnythingElseIsIgnored) {
    struct Case {
        const char* line;
        HelperEvent::Kind kind;
        const char* token;
        unsigned long xid;
    } cases[] = {
        {"ready", HelperEvent::kReady, "", 0},
        {"embedded tessarind-page-1-1 0x600003", HelperEvent::kEmbedded, "tessarind-page-1-1",
         0x600003},
        {"embedded tessarind-page-1-1", HelperEvent::kUnknown, "tessarind-page-1-1", 0},
        {"released t", HelperEvent::kReleased, "t", 0},
        {"gone t", HelperEvent::kGone, "t", 0},
        {"failed t x-error-3", HelperEvent::kFailed, "t", 0},
        {"dropped -", HelperEvent::kDropped, "-", 0},
        {"dropped", HelperEvent::kUnknown, "", 0},
        {"gone", HelperEvent::kUnknown, "", 0},
        {"hello world", HelperEvent::kUnknown, "world", 0},
        {"", HelperEvent::kUnknown, "", 0},
    };
    for (const Case& c : cases) {
        HelperEvent e = ParseHelperEvent(c.line);
        EXPECT_EQ(e.kind, c.kind) << c.line;
        if (c.kind != HelperEvent::kUnknown) {
            EXPECT_EQ(e.token, c.token) << c.line;
        }
        EXPECT_EQ(e.xid, c.xid) << c.line;
    }
    EXPECT_EQ(ParseHelperEvent("failed t x-error-3").detail, "x-error-3");
}

TEST(FramePathHelper, LiveBrowsersGetWindowsOfDifferentSizesAndTokens) {
    std::set<std::pair<LONG, LONG>> sizes;
    std::set<std::string> tokens;
    for (int id = 1; id <= 32; ++id) {
        SIZE s = PageWindowSize(id);
        EXPECT_GE(s.cx, 640);
        sizes.insert({s.cx, s.cy});
        tokens.insert(WindowToken(id, 1));
        tokens.insert(WindowToken(id, 2));
    }
    EXPECT_EQ(sizes.size(), 32u);
    const SIZE spare = SparePageWindowSize();
    EXPECT_EQ(sizes.count({spare.cx, spare.cy}), 0u) << "a spare is never taken for a browser's";
    EXPECT_EQ(tokens.size(), 64u);
}

// Whether the helper, taking a window within kPageWindowSlack pixels of
// `named`, would take one Chromium made at `dips`: Chromium's window
// comes at any whole size in [dips * scale, dips * scale + 2) (its edges
// rounded where it lies; measured at 125% and 150%).
bool HelperMayTake(SIZE named, SIZE dips, UINT dpi) {
    const double s = dpi / 96.0;
    for (double w = std::ceil(dips.cx * s); w < dips.cx * s + 2; ++w) {
        for (double h = std::ceil(dips.cy * s); h < dips.cy * s + 2; ++h) {
            if (std::abs(w - named.cx) <= kPageWindowSlack &&
                std::abs(h - named.cy) <= kPageWindowSlack)
                return true;
        }
    }
    return false;
}

TEST(FramePathHelper, AtADisplayScaleTheHelperTakesEachPageWindowAndNoOther) {
    struct Case {
        UINT dpi;
        SIZE first;  // PageWindowSize(0) in pixels
        FrameInsets css, pixels;
    };
    // The tool bar, 87 DIPs, was measured at 131 pixels at 150% and at 109
    // at 125%.
    const Case cases[] = {
        {96, {640, 480}, {0, 87, 0, 0}, {0, 87, 0, 0}},
        {120, {800, 600}, {0, 87, 0, 0}, {0, 109, 0, 0}},
        {144, {960, 720}, {1, 87, 1, 1}, {2, 131, 2, 2}},
        {192, {1280, 960}, {0, 87, 0, 0}, {0, 174, 0, 0}},
        {0, {640, 480}, {0, 87, 0, 0}, {0, 87, 0, 0}},  // no DPI known: 96
    };
    for (const Case& c : cases) {
        const SIZE first = PageWindowPixels(PageWindowSize(0), c.dpi);
        EXPECT_EQ(first.cx, c.first.cx) << c.dpi;
        EXPECT_EQ(first.cy, c.first.cy) << c.dpi;
        const FrameInsets in = InsetsToPixels(c.css, c.dpi);
        EXPECT_EQ(in.left, c.pixels.left) << c.dpi;
        EXPECT_EQ(in.top, c.pixels.top) << c.dpi;
        EXPECT_EQ(in.right, c.pixels.right) << c.dpi;
        EXPECT_EQ(in.bottom, c.pixels.bottom) << c.dpi;
        const UINT dpi = c.dpi ? c.dpi : 96;
        // Every live browser's window and the spare, against each other.
        std::vector<SIZE> windows;
        for (int id = 0; id < 32; ++id) windows.push_back(PageWindowSize(id));
        windows.push_back(SparePageWindowSize());
        for (size_t a = 0; a < windows.size(); ++a) {
            const SIZE named = PageWindowPixels(windows[a], c.dpi);
            for (size_t b = 0; b < windows.size(); ++b) {
                EXPECT_EQ(HelperMayTake(named, windows[b], dpi), a == b)
                    << dpi << " DPI: the window named for " << a << ", Chromium's of " << b;
            }
        }
    }
}

TEST(FramePathHelper, TwoStartsOfTheClientNeverShareAClassOrAToken) {
    // Two clients in two fresh prefixes have the same process id; their
    // starts' random names tell them apart.
    const std::string a = "0123456789abcdef", b = "0123456789abcdee";
    EXPECT_NE(ChromiumWindowClass(a), ChromiumWindowClass(b));
    EXPECT_EQ(ChromiumWindowClass(a), L"TessarindPage0123456789abcdef");
    EXPECT_NE(WindowToken(a, 1, 1), WindowToken(b, 1, 1));
    EXPECT_EQ(WindowToken(a, 12, 3), "tessarind-page-0123456789abcdef-12-3");
    // This start's name is random, made once, and in every token.
    EXPECT_EQ(StartName(), StartName());
    EXPECT_EQ(StartName().size(), 16u);
    EXPECT_NE(WindowToken(2, 1).find(StartName()), std::string::npos);
    // The helper reads tokens of up to 63 bytes: the longest fits.
    EXPECT_LE(WindowToken(a, INT_MAX, INT_MAX).size(), 63u);
}

TEST(FramePathArgs, NativeChromiumHasWindowsOfTheClientsClassStartingWithASpare) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromString(L"client.exe --tessarind-frame-path=native --lang=x");
    ChromiumOptions options;
    options.user_data_dir = L"/tmp/p";
    options.switches = line->GetSwitches();
    options.native_window_class = L"TessarindPage42";
    options.startup_window_size = SparePageWindowSize();
    auto native = BuildChromiumArgs(options);
    EXPECT_FALSE(Has(native, L"--headless"));
    EXPECT_TRUE(Has(native, L"--ozone-platform=x11"));
    EXPECT_TRUE(Has(native, L"--class=TessarindPage42"));
    // Its start-up window is a spare page window, of a size no browser's has.
    EXPECT_TRUE(Has(native, L"--window-size=632,472"));
    EXPECT_EQ(native.back(), L"about:blank");
    EXPECT_TRUE(Has(native, L"--lang=x"));
    for (const auto& a : native) EXPECT_EQ(a.find(L"tessarind-frame-path"), std::wstring::npos);

    options.native_window_class.clear();
    auto screencast = BuildChromiumArgs(options);
    EXPECT_EQ(screencast.front(), L"--headless");
    EXPECT_EQ(screencast.back(), L"about:blank");
    for (const auto& a : screencast) EXPECT_NE(a.rfind(L"--window-size", 0), 0u);
    for (const auto& a : screencast) EXPECT_EQ(a.find(L"tessarind-frame-path"), std::wstring::npos);
}

TEST(FramePathWindows, OnlyTheBrowserProcessesWindowOfTheAskedSizeIsThePage) {
    const SIZE want{642, 480};
    struct Case {
        const wchar_t* cls;
        SIZE size;
        DWORD pid;
        bool expected;
    } cases[] = {
        {L"Chrome_WidgetWin_1", {642, 480}, 500, true},
        {L"Chrome_WidgetWin_1", {643, 480}, 500, false},  // another browser's window
        {L"Chrome_WidgetWin_1", {642, 480}, 501, false},  // another Chromium
        {L"Chrome_WidgetWin_0", {642, 480}, 500, false},  // not a browser window
        {L"XMLWnd", {642, 480}, 500, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPageWindowCandidate(c.cls, c.size, c.pid, want, 500), c.expected)
            << CefString(c.cls).ToString() << " " << c.size.cx << " " << c.pid;
    EXPECT_FALSE(IsPageWindowCandidate(L"Chrome_WidgetWin_1", want, 0, want, 0))
        << "no process known: nothing matches";
}

TEST(FramePathWindows, TheAdoptedWindowIsAPlainChildWithItsFrameOutsideTheView) {
    const LONG_PTR child =
        ChildStyleFrom(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                       WS_MAXIMIZEBOX | WS_VISIBLE | WS_CLIPCHILDREN);
    EXPECT_TRUE(child & WS_CHILD);
    EXPECT_FALSE(child & WS_POPUP);
    EXPECT_FALSE(child & WS_CAPTION);
    EXPECT_FALSE(child & WS_THICKFRAME);
    EXPECT_TRUE(child & WS_VISIBLE) << "visibility is the view's to set";
    EXPECT_TRUE(child & WS_CLIPCHILDREN);
    RECT r = ChildWindowRect({1437, 866}, {8, 80, 8, 8});
    EXPECT_EQ(r.left, -8);
    EXPECT_EQ(r.top, -80);
    EXPECT_EQ(r.right - r.left, 1437 + 16);
    EXPECT_EQ(r.bottom - r.top, 866 + 88);
}
