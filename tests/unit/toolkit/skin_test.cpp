// Skin files to control trees: good files, broken files, unknown classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_skin_dir.h"
#include "toolkit/toolkit.h"

namespace {

// Records the classes it is asked for and builds a Label for "Special".
class RecordingCallback : public IDialogBuilderCallback {
public:
    // Class names in the order of the requests; the test compares the whole list, so order and
    // repeats both count.
    std::vector<std::wstring> asked;
    CControlUI* CreateControl(const wchar_t* cls) override {
        asked.push_back(cls);
        // Returning null makes the builder drop the element. A returned control goes into the tree
        // and gets its attributes from the builder, so nothing is set on it here.
        return std::wstring(cls) == L"Special" ? new CLabelUI : nullptr;
    }
};

// Fonts are numbered from 0 in file order, so font="1" on the title means the second Font element,
// while default="true" marks number 0. The &amp; entity has to come out as a plain ampersand in
// the title's text.
const char kGoodSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="800,600" caption="0,0,0,32" sizebox="4" mininfo="400,300" roundcorner="6,6">
  <Font name="Tahoma" size="14" bold="true" default="true"/>
  <Font name="Nope Sans,Tahoma" size="11"/>
  <VerticalLayout name="root" bkcolor="#FF101820" inset="1,2,3,4">
    <HorizontalLayout name="bar" height="32" childpadding="2">
      <Label name="title" text="Tessarind &amp; co" textcolor="#C0FFEE" font="1" align="center"/>
      <Button name="closebtn" width="32" tooltip="Close" hotbkcolor="0xFFAA0000"/>
    </HorizontalLayout>
    <Control name="body" padding="5,6,7,8"/>
  </VerticalLayout>
</Window>
)";

}  // namespace

// Gives each test its own skin folder, manager and builder. A tree built in a test body is a local
// there, so it is destroyed before the manager it was built with.
class ToolkitSkin : public ::testing::Test {
protected:
    // The resource path is static, shared by the whole process, so it must be pointed at this
    // test's folder before a builder opens a file by its bare name.
    void SetUp() override { CPaintManagerUI::SetResourcePath(dir.Path().c_str()); }
    TestSkinDir dir;
    CPaintManagerUI manager;
    CDialogBuilder builder;
};

TEST_F(ToolkitSkin, BuildsTreeAndWindowAttributesFromFile) {
    dir.Write(L"good.xml", kGoodSkin);
    std::unique_ptr<CControlUI> root(builder.Create(L"good.xml", nullptr, &manager));
    ASSERT_TRUE(root) << std::string(builder.Error().str().begin(), builder.Error().str().end());
    EXPECT_STREQ(root->GetClass(), L"VerticalLayout");
    EXPECT_EQ(root->GetName().str(), L"root");
    EXPECT_EQ(manager.GetInitSize().cx, 800);
    EXPECT_EQ(manager.GetInitSize().cy, 600);
    RECT caption = manager.GetCaptionRect();
    EXPECT_EQ(caption.bottom, 32);
    // The single number in sizebox="4" applies to the sides checked here, not just to the first
    // one.
    EXPECT_EQ(manager.GetSizeBox().left, 4);
    EXPECT_EQ(manager.GetSizeBox().bottom, 4);
    EXPECT_EQ(manager.GetMinInfo().cx, 400);
    EXPECT_EQ(manager.GetRoundCorner().cy, 6);
    EXPECT_NE(manager.GetFont(0), nullptr);
    // The second font lists two face names, the first of them made up; it must still produce a
    // font.
    EXPECT_NE(manager.GetFont(1), nullptr);
    EXPECT_EQ(manager.GetFont(-1), manager.GetFont(0));  // the default font

    CControlUI* title = root->FindControlByName(L"title");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->GetClass(), L"Label");
    EXPECT_EQ(title->GetText().str(), L"Tessarind & co");
    // Parents follow the nesting in the file: the title belongs to the bar, not directly to the
    // root.
    EXPECT_EQ(title->GetParent(), root->FindControlByName(L"bar"));
    CControlUI* close = root->FindControlByName(L"closebtn");
    ASSERT_NE(close, nullptr);
    EXPECT_STREQ(close->GetClass(), L"Button");
    EXPECT_EQ(close->GetFixedWidth(), 32);
    EXPECT_EQ(close->GetToolTip().str(), L"Close");
    EXPECT_TRUE(close->IsInteractive());
    EXPECT_EQ(close->GetManager(), &manager);
    CControlUI* body = root->FindControlByName(L"body");
    ASSERT_NE(body, nullptr);
    // Padding is read as left, top, right, bottom, so of "5,6,7,8" the right side is 7.
    EXPECT_EQ(body->GetPadding().right, 7);
    EXPECT_EQ(root->FindControlByName(L"nothing"), nullptr);
}

TEST_F(ToolkitSkin, MalformedFileNamesFileLineAndReason) {
    dir.Write(L"bad.xml",
              "<Window size=\"10,10\">\n"
              "  <VerticalLayout>\n"
              "    <Button name=\"x\">\n"
              "  </VerticalLayout>\n"
              "</Window>\n");
    EXPECT_EQ(builder.Create(L"bad.xml", nullptr, &manager), nullptr);
    const std::wstring& error = builder.Error().str();
    // The message holds the full path, the resource folder plus the file name, and not just the
    // name passed to Create.
    EXPECT_NE(error.find(dir.Path() + L"bad.xml"), std::wstring::npos) << error.c_str();
    EXPECT_NE(error.find(L"line 4"), std::wstring::npos);
    EXPECT_NE(error.find(L"column"), std::wstring::npos);
}

TEST_F(ToolkitSkin, MissingFileAndWrongRootAreErrors) {
    EXPECT_EQ(builder.Create(L"absent.xml", nullptr, &manager), nullptr);
    EXPECT_NE(builder.Error().str().find(L"absent.xml"), std::wstring::npos);
    EXPECT_NE(builder.Error().str().find(L"cannot open"), std::wstring::npos);

    // The text is well-formed XML, so this failure comes from the root element's name, and the
    // message says which element was expected.
    EXPECT_EQ(builder.CreateFromString(L"<Dialog><Control/></Dialog>", nullptr, &manager), nullptr);
    EXPECT_NE(builder.Error().str().find(L"Window"), std::wstring::npos);
    EXPECT_EQ(builder.CreateFromString(L"", nullptr, &manager), nullptr);
    EXPECT_FALSE(builder.Error().IsEmpty());
}

TEST_F(ToolkitSkin, UnknownClassIsOfferedToCallbackAndSkippedWithChildrenWhenNull) {
    RecordingCallback callback;
    std::unique_ptr<CControlUI> root(
        builder.CreateFromString(L"<Window><VerticalLayout name=\"root\">"
                                 L"  <Fancy name=\"fancy\"><Button name=\"inside\"/></Fancy>"
                                 L"  <Special name=\"special\" text=\"made by the window\"/>"
                                 L"  <Button name=\"after\"/>"
                                 L"</VerticalLayout></Window>",
                                 &callback, &manager));
    ASSERT_TRUE(root);
    // VerticalLayout and Button are missing from the list because the builder knows them itself.
    // Fancy comes before Special, as in the file.
    EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"Fancy", L"Special"}));
    EXPECT_EQ(root->FindControlByName(L"fancy"), nullptr);
    EXPECT_EQ(root->FindControlByName(L"inside"), nullptr);
    ASSERT_NE(root->FindControlByName(L"special"), nullptr);
    // The callback returned a bare label, so this text shows that the builder applies the
    // element's attributes to controls it did not create.
    EXPECT_EQ(root->FindControlByName(L"special")->GetText().str(), L"made by the window");
    EXPECT_NE(root->FindControlByName(L"after"), nullptr);
    auto* container = dynamic_cast<CContainerUI*>(root.get());
    ASSERT_NE(container, nullptr);
    // The two children are special and after. Fancy was skipped together with its nested button;
    // had that button been moved up to the parent, the count would be 3.
    EXPECT_EQ(container->GetCount(), 2);
}

// Create returns one root, so a Window with two controls directly inside needs a Container made up
// by the builder to hold them. A lone top-level control is returned as the root itself, as the
// good skin shows.
TEST_F(ToolkitSkin, SeveralTopLevelControlsShareOneContainer) {
    std::unique_ptr<CControlUI> root(builder.CreateFromString(
        L"<Window><Control name=\"a\"/><Label name=\"b\"/></Window>", nullptr, &manager));
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->GetClass(), L"Container");
    EXPECT_NE(root->FindControlByName(L"a"), nullptr);
    EXPECT_NE(root->FindControlByName(L"b"), nullptr);

    // A Window without children is valid and still gives a non-null root, so null can be read as
    // failure.
    std::unique_ptr<CControlUI> empty(
        builder.CreateFromString(L"<Window size=\"610,390\"/>", nullptr, &manager));
    ASSERT_TRUE(empty);
    EXPECT_EQ(dynamic_cast<CContainerUI*>(empty.get())->GetCount(), 0);
}

// Attribute values: each row is one control built from its attributes.
TEST_F(ToolkitSkin, ParsesAttributeValues) {
    // The rows f and g cover floating positions, h covers flags and numbers that are not clean,
    // and p covers blanks inside a list.
    std::unique_ptr<CControlUI> root(builder.CreateFromString(
        L"<Window><Container>"
        L"<Control name=\"f\" float=\"true\" pos=\"10,20,110,70\"/>"
        L"<Control name=\"g\" float=\"true\" pos=\"-40,4,-8,36\"/>"
        L"<Control name=\"h\" visible=\"false\" enabled=\"false\" width=\"abc\" height=\" 12 \"/>"
        L"<Control name=\"p\" padding=\"1, 2,3 ,4\" width=\"-5\"/>"
        L"</Container></Window>",
        nullptr, &manager));
    ASSERT_TRUE(root);
    CControlUI* f = root->FindControlByName(L"f");
    EXPECT_TRUE(f->IsFloat());
    // A floating control takes its fixed size from pos: 110 - 10 = 100 wide and 70 - 20 = 50 high.
    EXPECT_EQ(f->GetFixedWidth(), 100);
    EXPECT_EQ(f->GetFixedHeight(), 50);
    EXPECT_EQ(f->GetFloatPos().top, 20);
    CControlUI* g = root->FindControlByName(L"g");
    // Negative coordinates are kept as written, not clamped to 0. The height is still the
    // difference of the edges, 36 - 4 = 32.
    EXPECT_EQ(g->GetFloatPos().left, -40);
    EXPECT_EQ(g->GetFixedHeight(), 32);
    CControlUI* h = root->FindControlByName(L"h");
    EXPECT_FALSE(h->IsVisible());
    EXPECT_FALSE(h->IsEnabled());
    EXPECT_EQ(h->GetFixedWidth(), 0);  // "abc" is ignored
    // Blanks around a number are skipped, so " 12 " reads as 12.
    EXPECT_EQ(h->GetFixedHeight(), 12);
    CControlUI* p = root->FindControlByName(L"p");
    // Blanks before or after the commas do not matter: "1, 2,3 ,4" gives 1, 2, 3 and 4.
    EXPECT_EQ(p->GetPadding().left, 1);
    EXPECT_EQ(p->GetPadding().top, 2);
    EXPECT_EQ(p->GetPadding().right, 3);
    EXPECT_EQ(p->GetPadding().bottom, 4);
}

#include "platform/toolkit/src/attributes.h"

TEST(ToolkitAttributes, ColoursRectsAndAlignment) {
    using namespace toolkit;
    struct ColourCase {
        const wchar_t* text;
        std::optional<DWORD> expected;
    };
    // Eight hex digits are alpha, red, green and blue. Six digits get an opaque alpha, so #102030
    // becomes 0xFF102030. The three-digit short form is refused. A plain decimal number is taken
    // as the whole value with no alpha added, so "255" is 0x000000FF.
    const ColourCase colours[] = {
        {L"#FF102030", 0xFF102030u},
        {L"#102030", 0xFF102030u},
        {L"0x80ABCDEF", 0x80ABCDEFu},
        {L"#abc", std::nullopt},
        {L"#GG102030", std::nullopt},
        {L"", std::nullopt},
        {L"255", 255u},
    };
    for (const auto& c : colours) EXPECT_EQ(ParseColor(c.text), c.expected) << c.text;

    // Numbers left out at the end of a rectangle become 0, but a fifth number or a separator other
    // than a comma makes the whole value fail.
    auto r = ParseRect(L"1,2");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, 1);
    EXPECT_EQ(r->top, 2);
    EXPECT_EQ(r->right, 0);
    EXPECT_FALSE(ParseRect(L"1,2,3,4,5"));
    EXPECT_FALSE(ParseRect(L"1;2"));
    EXPECT_FALSE(ParseSize(L"x,1"));

    // ParseAlign starts from the given style and replaces just the parts that are named: "center"
    // changes the horizontal part and keeps DT_VCENTER. "wrap" swaps DT_SINGLELINE for
    // DT_WORDBREAK. DT_LEFT and DT_TOP are 0, so the last result is DT_WORDBREAK alone.
    UINT style = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    EXPECT_EQ(ParseAlign(L"center", style), UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE));
    EXPECT_EQ(ParseAlign(L"right bottom", style), UINT(DT_RIGHT | DT_BOTTOM | DT_SINGLELINE));
    EXPECT_EQ(ParseAlign(L"left,top,wrap", style), UINT(DT_LEFT | DT_TOP | DT_WORDBREAK));
}
