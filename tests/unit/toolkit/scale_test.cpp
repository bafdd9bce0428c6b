// The display scale: skin lengths in 96-DPI units drawn at a window's DPI.
// Layout, fonts and painting, each worked out without a window at a table
// of DPIs (100%, 125%, 150% and 200% display scaling).
#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "test_skin_dir.h"
#include "toolkit/toolkit.h"
#include "win32/dpi.h"

namespace {

std::string Show(const RECT& r) {
    char buf[64];
    snprintf(buf, sizeof(buf), "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// A 32-bit canvas the tests paint a control tree into.
class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bmp = ::CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits),
                                   nullptr, 0);
        m_old = ::SelectObject(m_dc, m_bmp);
    }
    ~Canvas() {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bmp);
        ::DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Paint(CControlUI* root) {
        std::fill(m_bits, m_bits + m_w * m_h, 0u);
        RECT all = {0, 0, m_w, m_h};
        root->DoPaint(m_dc, all);
        ::GdiFlush();
    }
    DWORD At(int x, int y) const { return m_bits[y * m_w + x] & 0xFFFFFF; }
    // The rows from the first to the last with any pixel set: the height of
    // what was drawn.
    int InkHeight() const {
        int first = -1, last = -1;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (At(x, y) != 0) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    }

private:
    int m_w, m_h;
    HDC m_dc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

// A 4 x 4 opaque PNG of one colour, written with GDI+.
void WritePng(const std::wstring& path, Gdiplus::ARGB argb) {
    Gdiplus::Bitmap bmp(4, 4, PixelFormat32bppARGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bmp.SetPixel(x, y, Gdiplus::Color(argb));
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            ASSERT_EQ(bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr), Gdiplus::Ok);
            return;
        }
    FAIL() << "no PNG encoder";
}

int FontHeight(HFONT font) {
    LOGFONTW lf = {};
    ::GetObjectW(font, sizeof(lf), &lf);
    return lf.lfHeight;
}

struct Expect {
    const wchar_t* name;
    RECT rc;
};

struct ScaledCase {
    const char* what;
    UINT dpi;
    const wchar_t* xml;  // the children of the Window element
    RECT area;           // in pixels at the DPI
    std::vector<Expect> expected;
};

// A title bar (inset, fixed buttons, a flexible caption).
constexpr wchar_t kTitleBar[] =
    L"<HorizontalLayout inset='12,0,0,0'><Label name='title'/>"
    L"<Button name='minbtn' width='32'/><Button name='closebtn' width='40'/></HorizontalLayout>";
// The login skin's frame and the page in it (the page host sits over the
// page's rectangle), and a control placed from the right edge.
constexpr wchar_t kFloats[] =
    L"<Container><Control name='frame' float='true' pos='487,277,1117,687'/>"
    L"<Label name='page' float='true' pos='497,287,1107,677'/>"
    L"<Control name='right' float='true' pos='-42,4,-10,36'/></Container>";
// Margins of every kind around a fixed and a flexible child.
constexpr wchar_t kMargins[] =
    L"<VerticalLayout inset='4,3,2,1' childpadding='5'>"
    L"<Control name='a' height='20' padding='1,2,3,4'/><Control name='b'/></VerticalLayout>";

const ScaledCase kScaledCases[] = {
    {"title bar at 100%",
     96,
     kTitleBar,
     {0, 0, 1440, 32},
     {{L"title", {12, 0, 1368, 32}},
      {L"minbtn", {1368, 0, 1400, 32}},
      {L"closebtn", {1400, 0, 1440, 32}}}},
    {"title bar at 125%",
     120,
     kTitleBar,
     {0, 0, 1800, 40},
     {{L"title", {15, 0, 1710, 40}},
      {L"minbtn", {1710, 0, 1750, 40}},
      {L"closebtn", {1750, 0, 1800, 40}}}},
    {"title bar at 150%",
     144,
     kTitleBar,
     {0, 0, 2160, 48},
     {{L"title", {18, 0, 2052, 48}},
      {L"minbtn", {2052, 0, 2100, 48}},
      {L"closebtn", {2100, 0, 2160, 48}}}},
    {"title bar at 200%",
     192,
     kTitleBar,
     {0, 0, 2880, 64},
     {{L"title", {24, 0, 2736, 64}},
      {L"minbtn", {2736, 0, 2800, 64}},
      {L"closebtn", {2800, 0, 2880, 64}}}},
    // Each edge is scaled on its own, halves rounded away from zero.
    {"floats at 100%",
     96,
     kFloats,
     {0, 0, 1120, 700},
     {{L"frame", {487, 277, 1117, 687}},
      {L"page", {497, 287, 1107, 677}},
      {L"right", {1078, 4, 1110, 36}}}},
    {"floats at 125%",
     120,
     kFloats,
     {0, 0, 1400, 875},
     {{L"frame", {609, 346, 1396, 859}},
      {L"page", {621, 359, 1384, 846}},
      {L"right", {1347, 5, 1387, 45}}}},
    {"floats at 150%",
     144,
     kFloats,
     {0, 0, 1680, 1050},
     {{L"frame", {731, 416, 1676, 1031}},
      {L"page", {746, 431, 1661, 1016}},
      {L"right", {1617, 6, 1665, 54}}}},
    {"floats at 200%",
     192,
     kFloats,
     {0, 0, 2240, 1400},
     {{L"frame", {974, 554, 2234, 1374}},
      {L"page", {994, 574, 2214, 1354}},
      {L"right", {2156, 8, 2220, 72}}}},
    {"margins at 100%",
     96,
     kMargins,
     {0, 0, 100, 100},
     {{L"a", {5, 5, 95, 25}}, {L"b", {4, 34, 98, 99}}}},
    // inset 5,4,3,1; padding 1,3,4,5; height 25; gap 6.
    {"margins at 125%",
     120,
     kMargins,
     {0, 0, 125, 125},
     {{L"a", {6, 7, 118, 32}}, {L"b", {5, 43, 122, 124}}}},
    // inset 6,5,3,2; padding 2,3,5,6; height 30; gap 8.
    {"margins at 150%",
     144,
     kMargins,
     {0, 0, 150, 150},
     {{L"a", {8, 8, 142, 38}}, {L"b", {6, 52, 147, 148}}}},
    // inset 8,6,4,2; padding 2,4,6,8; height 40; gap 10.
    {"margins at 200%",
     192,
     kMargins,
     {0, 0, 200, 200},
     {{L"a", {10, 10, 190, 50}}, {L"b", {8, 68, 196, 198}}}},
};

}  // namespace

TEST(ToolkitScale, SkinLengthsRoundToTheNearestPixel) {
    struct Case {
        int value;
        UINT dpi;
        int pixels;
    };
    const Case cases[] = {
        {0, 144, 0},   {1, 96, 1},      {1, 120, 1},     {1, 144, 2},       {2, 144, 3},
        {3, 120, 4},   {5, 120, 6},     {13, 144, 20},   {54, 120, 68},     {497, 144, 746},
        {-1, 144, -2}, {-42, 144, -63}, {-10, 120, -13}, {1440, 192, 2880}, {900, 168, 1575},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::ScaleToDpi(c.value, c.dpi), c.pixels) << c.value << " at " << c.dpi;
    // Between two DPIs (a remembered window size taken at another scale).
    EXPECT_EQ(win32::RescaleDpi(2160, 144, 96), 1440);
    EXPECT_EQ(win32::RescaleDpi(1441, 144, 96), 961);
    EXPECT_EQ(win32::RescaleDpi(1440, 96, 120), 1800);
    EXPECT_EQ(win32::RescaleDpi(1000, 0, 144), 1000);
    // A DPI no display has is taken as 96.
    EXPECT_EQ(win32::SaneDpi(0), 96u);
    EXPECT_EQ(win32::SaneDpi(5000), 96u);
    EXPECT_EQ(win32::SaneDpi(192), 192u);
}

TEST(ToolkitScale, SystemDpiIsWhatAWindowWithoutItsOwnGets) {
    // Wine has one DPI for every window (the prefix's LogPixels); the
    // functions that exist only on newer Windows are found at run time.
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    const UINT dpi = win32::DpiForWindow(hwnd);
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(dpi, win32::DpiForRect(rc));
    EXPECT_EQ(dpi, win32::SystemDpi());
    ::DestroyWindow(hwnd);
    // The small icon's size at each DPI, as the notification area wants it.
    EXPECT_EQ(win32::SystemMetricForDpi(SM_CXSMICON, 96), 16);
    EXPECT_EQ(win32::SystemMetricForDpi(SM_CXSMICON, 144), 24);
    EXPECT_EQ(win32::SystemMetricForDpi(SM_CXSMICON, 192), 32);
}

TEST(ToolkitScale, LayoutAtEachDpi) {
    for (const auto& c : kScaledCases) {
        CPaintManagerUI manager;
        manager.SetDpi(c.dpi);
        CDialogBuilder builder;
        std::wstring xml = std::wstring(L"<Window>") + c.xml + L"</Window>";
        std::unique_ptr<CControlUI> root(builder.CreateFromString(xml.c_str(), nullptr, &manager));
        ASSERT_TRUE(root) << c.what << ": " << Narrow(builder.Error().str());
        root->SetPos(c.area, false);
        for (const auto& e : c.expected) {
            CControlUI* control = root->FindControlByName(e.name);
            ASSERT_NE(control, nullptr) << c.what << ": " << Narrow(e.name);
            EXPECT_TRUE(EqualRect(&control->GetPos(), &e.rc))
                << c.what << ": " << Narrow(e.name) << ": " << Show(control->GetPos())
                << " instead of " << Show(e.rc);
        }
    }
}

TEST(ToolkitScale, WindowAttributesComeInPixelsAtTheDpi) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.CreateFromString(
        L"<Window size='1120,700' caption='0,0,0,40' sizebox='4' mininfo='800,500' "
        L"roundcorner='12,12'><Control/></Window>",
        nullptr, &manager));
    ASSERT_TRUE(root);
    struct Case {
        UINT dpi;
        SIZE size, min, round;
        LONG caption, sizebox;
    };
    const Case cases[] = {{96, {1120, 700}, {800, 500}, {12, 12}, 40, 4},
                          {120, {1400, 875}, {1000, 625}, {15, 15}, 50, 5},
                          {144, {1680, 1050}, {1200, 750}, {18, 18}, 60, 6},
                          {192, {2240, 1400}, {1600, 1000}, {24, 24}, 80, 8}};
    for (const Case& c : cases) {
        manager.SetDpi(c.dpi);
        EXPECT_EQ(manager.GetInitSize().cx, c.size.cx) << c.dpi;
        EXPECT_EQ(manager.GetInitSize().cy, c.size.cy) << c.dpi;
        EXPECT_EQ(manager.GetMinInfo().cx, c.min.cx) << c.dpi;
        EXPECT_EQ(manager.GetMinInfo().cy, c.min.cy) << c.dpi;
        EXPECT_EQ(manager.GetRoundCorner().cx, c.round.cx) << c.dpi;
        EXPECT_EQ(manager.GetCaptionRect().bottom, c.caption) << c.dpi;
        EXPECT_EQ(manager.GetSizeBox().left, c.sizebox) << c.dpi;
    }
}

class ToolkitScalePaint : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        CPaintManagerUI::SetResourcePath(dir.Path().c_str());
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

    // `xml` built for a manager at `dpi` and laid out on `area` (pixels).
    std::unique_ptr<CControlUI> Build(CPaintManagerUI& manager, UINT dpi, const wchar_t* xml,
                                      RECT area) {
        manager.SetDpi(dpi);
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.CreateFromString(xml, nullptr, &manager));
        if (root) root->SetPos(area, false);
        return root;
    }

    ULONG_PTR m_token = 0;
    TestSkinDir dir;
};

TEST_F(ToolkitScalePaint, FontsAreMadeAtTheDpiAndAgainWhenItChanges) {
    const struct {
        UINT dpi;
        int small, large;
    } cases[] = {{96, -13, -54}, {120, -16, -68}, {144, -20, -81}, {192, -26, -108}};
    for (const auto& c : cases) {
        CPaintManagerUI manager;
        auto root = Build(manager, c.dpi,
                          L"<Window><Font name='Tahoma' size='13' default='true'/>"
                          L"<Font name='Tahoma' size='54' bold='true'/><Label/></Window>",
                          {0, 0, 10, 10});
        ASSERT_TRUE(root);
        EXPECT_EQ(FontHeight(manager.GetFont(0)), c.small) << c.dpi;
        EXPECT_EQ(FontHeight(manager.GetFont(1)), c.large) << c.dpi;
        // The window moves to a 100% monitor: the same fonts, at 96 DPI.
        manager.SetDpi(96);
        EXPECT_EQ(FontHeight(manager.GetFont(0)), -13) << c.dpi;
        EXPECT_EQ(FontHeight(manager.GetFont(1)), -54) << c.dpi;
    }
}

TEST_F(ToolkitScalePaint, TextIsDrawnAtTheScaledHeight) {
    // The ink of one line of capitals, measured at 100% and at each scale.
    auto inkAt = [&](UINT dpi) {
        CPaintManagerUI manager;
        const RECT area = {0, 0, win32::ScaleToDpi(120, dpi), win32::ScaleToDpi(40, dpi)};
        auto root = Build(manager, dpi,
                          L"<Window><Font name='Tahoma' size='20' default='true'/>"
                          L"<Label text='HEH' textcolor='#FFFFFFFF'/></Window>",
                          area);
        Canvas canvas(area.right, area.bottom);
        canvas.Paint(root.get());
        return canvas.InkHeight();
    };
    const int base = inkAt(96);
    ASSERT_GT(base, 8);
    for (UINT dpi : {120u, 144u, 192u}) {
        const double expected = base * dpi / 96.0;
        EXPECT_NEAR(inkAt(dpi), expected, 2.0) << "at " << dpi << " DPI";
    }
}

TEST_F(ToolkitScalePaint, BordersAndGlyphsGrowWithTheDpi) {
    const wchar_t* xml =
        L"<Window><Container>"
        L"<Control float='true' pos='0,0,20,20' bordercolor='#FF0000FF' bordersize='1'/>"
        L"<Label float='true' pos='20,0,40,20' glyph='close' textcolor='#FFFFFFFF'/>"
        L"</Container></Window>";
    struct Case {
        UINT dpi;
        int border;  // pixels of the one-pixel border
    };
    const Case cases[] = {{96, 1}, {120, 1}, {144, 2}, {192, 2}};
    const UINT dpis[] = {96, 120, 144, 192};
    std::vector<int> spans;
    for (const Case& c : cases) {
        CPaintManagerUI manager;
        const int side = win32::ScaleToDpi(20, c.dpi);
        auto root = Build(manager, c.dpi, xml, {0, 0, 2 * side, side});
        ASSERT_TRUE(root);
        Canvas canvas(2 * side, side);
        canvas.Paint(root.get());
        EXPECT_EQ(canvas.At(c.border - 1, side / 2), 0x0000FFu) << c.dpi;
        EXPECT_EQ(canvas.At(c.border, side / 2), 0u) << c.dpi;
        // The cross of "close" spans 10 units across the middle of its box.
        int left = -1, right = -1;
        for (int x = side; x < 2 * side; ++x)
            if (canvas.At(x, side / 2 - win32::ScaleToDpi(4, c.dpi)) != 0) {
                if (left < 0) left = x;
                right = x;
            }
        ASSERT_GE(left, 0) << c.dpi;
        spans.push_back(right - left + 1);
    }
    // The two strokes four units above the middle are eight units apart,
    // plus a pen width that grows with them.
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_NEAR(spans[i], spans[0] * dpis[i] / 96.0, 2.0) << dpis[i];
}

TEST_F(ToolkitScalePaint, DoubleSizeImageIsDrawnFromOneAndAQuarterOn) {
    WritePng(dir.Path() + L"gem.png", 0xFFFF0000);
    WritePng(dir.Path() + L"gem@2x.png", 0xFF0000FF);
    WritePng(dir.Path() + L"plain.png", 0xFF00FF00);
    const wchar_t* xml =
        L"<Window><Container>"
        L"<Control float='true' pos='0,0,10,10' bkimage='gem.png'/>"
        L"<Control float='true' pos='10,0,20,10' bkimage='plain.png'/>"
        L"</Container></Window>";
    struct Case {
        UINT dpi;
        DWORD gem;
    };
    for (const Case& c : {Case{96, 0xFF0000}, Case{120, 0x0000FF}, Case{192, 0x0000FF}}) {
        CPaintManagerUI manager;
        const int side = win32::ScaleToDpi(10, c.dpi);
        auto root = Build(manager, c.dpi, xml, {0, 0, 2 * side, side});
        ASSERT_TRUE(root);
        Canvas canvas(2 * side, side);
        canvas.Paint(root.get());
        EXPECT_EQ(canvas.At(side / 2, side / 2), c.gem) << c.dpi;
        // No @2x beside it: the one picture, smoothly scaled.
        EXPECT_EQ(canvas.At(side + side / 2, side / 2), 0x00FF00u) << c.dpi;
    }
}
