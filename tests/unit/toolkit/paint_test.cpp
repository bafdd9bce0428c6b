// Painting a tree into a 32-bit DIB and reading the pixels back.
#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "test_skin_dir.h"
#include "toolkit/toolkit.h"

namespace {

// Gives the tests a memory DC whose pixels can be read straight from `m_bits`. Paint flushes GDI
// before returning, since batched drawing might otherwise not have reached the bitmap yet.
class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, so row 0 is the top one. With 32 bits a
        // pixel the rows need no padding, and y * m_w + x finds a pixel.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        m_dc = ::CreateCompatibleDC(nullptr);
        // The pixel memory belongs to the bitmap, so `m_bits` is valid only until the bitmap is
        // deleted.
        m_bmp = ::CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits),
                                   nullptr, 0);
        // The DC's first bitmap is kept to be selected back at the end, because a bitmap should
        // not be deleted while a DC still holds it.
        m_old = ::SelectObject(m_dc, m_bmp);
    }
    ~Canvas() {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bmp);
        ::DeleteDC(m_dc);
    }
    void Paint(CControlUI* root) {
        // Starts each painting from zero, so a pixel nothing was drawn on reads 0. The checks for
        // cut corners and empty insides rely on this.
        std::fill(m_bits, m_bits + m_w * m_h, 0u);
        RECT all = {0, 0, m_w, m_h};
        root->DoPaint(m_dc, all);
        ::GdiFlush();
    }
    // 0xRRGGBB
    DWORD At(int x, int y) const { return m_bits[y * m_w + x] & 0xFFFFFF; }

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
    // The size is in bytes and covers the strings the codec entries point to as well, so it can
    // exceed `count` entries; hence a byte buffer.
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            // A failed ASSERT returns from this function only; the calling test is marked as
            // failed but carries on.
            ASSERT_EQ(bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr), Gdiplus::Ok);
            return;
        }
    FAIL() << "no PNG encoder";
}

int Red(DWORD c) { return (c >> 16) & 0xFF; }

}  // namespace

// GDI+ has to be running before a test writes or paints an image, so SetUp starts it. Each test
// gets a fresh fixture, with its own directory and manager.
class ToolkitPaint : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        CPaintManagerUI::SetResourcePath(dir.Path().c_str());
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

    // Returns null when the XML cannot be built, which the caller has to check. The tree is built
    // with the fixture's manager, which outlives the test body's pointer to it.
    std::unique_ptr<CControlUI> Build(const wchar_t* xml, RECT area) {
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.CreateFromString(xml, nullptr, &manager));
        if (root) root->SetPos(area, false);
        return root;
    }

    ULONG_PTR m_token = 0;
    TestSkinDir dir;
    CPaintManagerUI manager;
};

TEST_F(ToolkitPaint, ColoursGradientsRoundingAndImages) {
    // Written before the tree is built, so the file is there whenever the image gets loaded.
    WritePng(dir.Path() + L"red.png", 0xFFFF0000);
    auto root = Build(
        L"<Window><Container>"
        L"<Control float='true' pos='0,0,20,20' bkcolor='#FF102030'/>"
        L"<Control float='true' pos='20,0,40,100' bkcolor='#FF000000' bkcolor2='#FFFFFFFF'/>"
        L"<Control float='true' pos='40,0,80,40' bkcolor='#FF00FF00' borderround='20,20'/>"
        L"<Control float='true' pos='0,20,20,80' bkcolor='#FF000000' bkcolor2='#FFFFFFFF' "
        L"borderround='12,12'/>"
        L"<Control float='true' pos='80,0,100,20' bkimage='red.png'/>"
        L"<Control float='true' pos='40,40,80,80' bordercolor='#FF0000FF' bordersize='2'/>"
        L"<Label float='true' pos='0,80,20,100' text='W' textcolor='#FFFFFFFF' align='center'/>"
        L"</Container></Window>",
        {0, 0, 100, 100});
    ASSERT_TRUE(root);
    Canvas canvas(100, 100);
    canvas.Paint(root.get());
    EXPECT_EQ(canvas.At(10, 10), 0x102030u);
    // Black to white over 100 rows: row 2 should be near 0x05 and row 97 near 0xF8. The wide
    // limits leave room for how the gradient is stepped.
    EXPECT_LT(Red(canvas.At(30, 2)), 0x30);   // gradient: dark at the top...
    EXPECT_GT(Red(canvas.At(30, 97)), 0xD0);  // ...light at the bottom
    EXPECT_NEAR(Red(canvas.At(30, 50)), 0x80, 0x20);
    // A rounded gradient: dark to light in its body and in its sides, and
    // its corners cut away.
    EXPECT_LT(Red(canvas.At(10, 21)), 0x30);
    EXPECT_GT(Red(canvas.At(10, 78)), 0xD0);
    EXPECT_NEAR(Red(canvas.At(10, 50)), 0x80, 0x20);
    // Columns 1 and 18 lie close to the sides; at half height they must have the same middle shade
    // as column 10.
    EXPECT_NEAR(Red(canvas.At(1, 50)), 0x80, 0x20);
    EXPECT_NEAR(Red(canvas.At(18, 50)), 0x80, 0x20);
    EXPECT_EQ(canvas.At(0, 20), 0u);
    EXPECT_EQ(canvas.At(19, 79), 0u);
    // Row 76 is 56 of 60 rows down, so the shade is light here, while a pixel wrongly cut away
    // would read 0.
    EXPECT_GT(Red(canvas.At(3, 76)), 0x80);  // inside the arc of a corner
    EXPECT_EQ(canvas.At(60, 20), 0x00FF00u);  // inside the rounded rectangle
    EXPECT_EQ(canvas.At(40, 0), 0u);          // its corner is cut away
    EXPECT_EQ(canvas.At(90, 10), 0xFF0000u);  // the PNG, stretched
    EXPECT_EQ(canvas.At(40, 60), 0x0000FFu);  // border on the edge, two pixels wide...
    EXPECT_EQ(canvas.At(41, 60), 0x0000FFu);
    EXPECT_EQ(canvas.At(79, 60), 0x0000FFu);
    EXPECT_EQ(canvas.At(60, 41), 0x0000FFu);
    EXPECT_EQ(canvas.At(60, 79), 0x0000FFu);
    EXPECT_EQ(canvas.At(42, 60), 0u);  // ...and nothing inside
    EXPECT_EQ(canvas.At(60, 42), 0u);
    EXPECT_EQ(canvas.At(60, 60), 0u);
    EXPECT_EQ(canvas.At(80, 60), 0u);  // nor outside
    // The shape of the letter depends on the font, so any pixel set in the label's box will do. No
    // other control reaches into that box.
    bool text = false;
    for (int y = 80; y < 100; ++y)
        for (int x = 0; x < 20; ++x) text |= canvas.At(x, y) != 0;
    EXPECT_TRUE(text);
}

TEST_F(ToolkitPaint, ButtonLooksFollowItsState) {
    auto root = Build(
        L"<Window><Button name='b' bkcolor='#FF0000FF' hotbkcolor='#FFFF0000' "
        L"pushedbkcolor='#FF00FF00'/></Window>",
        {0, 0, 10, 10});
    ASSERT_TRUE(root);
    // The root returned for this XML is the button itself, which is what makes the cast valid.
    auto* button = static_cast<CButtonUI*>(root.get());
    Canvas canvas(10, 10);
    canvas.Paint(button);
    EXPECT_EQ(canvas.At(5, 5), 0x0000FFu);
    // The state handlers are called directly, as no window sends mouse messages here. Each is
    // followed by a new painting, since the canvas shows only the state at the time of Paint.
    button->OnMouseEnter();
    canvas.Paint(button);
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);
    button->OnButtonDown();
    canvas.Paint(button);
    EXPECT_EQ(canvas.At(5, 5), 0x00FF00u);
    EXPECT_TRUE(button->OnButtonUp(true));  // a press and release inside: a click
    canvas.Paint(button);
    // The mouse has not left, so after the release the button shows its hot colour again, not the
    // normal one.
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);
    button->OnButtonDown();
    EXPECT_FALSE(button->OnButtonUp(false));  // released outside: no click
    button->OnMouseLeave();
    canvas.Paint(button);
    EXPECT_EQ(canvas.At(5, 5), 0x0000FFu);
}
