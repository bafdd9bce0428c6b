// Layout of control trees on rectangles alone, no window involved.
#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace {

// A control to look up by name and the rectangle it must end up with. The rectangle is in the
// coordinates of the area given to the root, not relative to the parent: with an area starting at
// 100,200, a float at pos 10,20 is expected at 110,220.
struct Expect {
    const wchar_t* name;
    RECT rc;
};

// One row of the table. Only the controls listed in `expected` are checked, so a case can leave
// out those whose rectangle does not matter, such as the invisible ones.
struct LayoutCase {
    const char* what;
    const wchar_t* xml;  // the children of the Window element
    RECT area;
    std::vector<Expect> expected;
};

// Cuts each wide character down to a char, which keeps ASCII only. That is enough here because the
// result goes into failure messages and decides no check.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// The buffer has room for the longest result: four 32-bit numbers of up to 11 characters, 7
// characters of punctuation and the terminator make 52.
std::string Show(const RECT& r) {
    char buf[64];
    snprintf(buf, sizeof(buf), "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return buf;
}

// Insets and paddings are written left, top, right, bottom. When the flexible controls cannot
// share evenly, the earlier one gets the odd pixel: 131 less the fixed 30 leaves 101, so b is 51
// high and c is 50. When fixed sizes overrun, 100 - 80 - 40 would be -20, so b gets 0 and c runs
// past the area to 120. A negative pos counts from the right edge of the parent: -42 and -10 with
// the edge at 400 give 358 and 390.
const LayoutCase kCases[] = {
    {"vertical: fixed heights first, the rest share what is left",
     L"<VerticalLayout><Control name='a' height='30'/><Control name='b'/><Control name='c'/>"
     L"</VerticalLayout>",
     {0, 0, 100, 131},
     {{L"a", {0, 0, 100, 30}}, {L"b", {0, 30, 100, 81}}, {L"c", {0, 81, 100, 131}}}},
    {"vertical: fixed width keeps to the left edge",
     L"<VerticalLayout><Control name='a' height='10' width='40'/></VerticalLayout>",
     {5, 5, 105, 105},
     {{L"a", {5, 5, 45, 15}}}},
    {"vertical: padding, inset and child padding",
     L"<VerticalLayout inset='4,3,2,1' childpadding='5'>"
     L"<Control name='a' height='20' padding='1,2,3,4'/><Control name='b'/></VerticalLayout>",
     {0, 0, 100, 100},
     // a: y 3 + 2 -> 5..25, then 4 below and 5 between: b from 34 to 99.
     {{L"a", {5, 5, 95, 25}}, {L"b", {4, 34, 98, 99}}}},
    {"vertical: invisible controls take no space",
     L"<VerticalLayout><Control name='a' height='20' visible='false'/><Control name='b'/>"
     L"<Control name='c' visible='false'/><Control name='d' height='10'/></VerticalLayout>",
     {0, 0, 50, 100},
     {{L"b", {0, 0, 50, 90}}, {L"d", {0, 90, 50, 100}}}},
    {"vertical: fixed sizes larger than the area leave no negative share",
     L"<VerticalLayout><Control name='a' height='80'/><Control name='b'/>"
     L"<Control name='c' height='40'/></VerticalLayout>",
     {0, 0, 10, 100},
     {{L"a", {0, 0, 10, 80}}, {L"b", {0, 80, 10, 80}}, {L"c", {0, 80, 10, 120}}}},
    {"horizontal: a title bar with a flexible caption and fixed buttons",
     L"<HorizontalLayout><Label name='title'/><Button name='minbtn' width='32'/>"
     L"<Button name='closebtn' width='32'/></HorizontalLayout>",
     {0, 0, 1440, 32},
     {{L"title", {0, 0, 1376, 32}},
      {L"minbtn", {1376, 0, 1408, 32}},
      {L"closebtn", {1408, 0, 1440, 32}}}},
    {"horizontal: padding, child padding and fixed height",
     L"<HorizontalLayout childpadding='2' inset='10,0,10,0'>"
     L"<Control name='a' width='20' height='8' padding='3,4,0,0'/><Control name='b'/>"
     L"<Control name='c'/></HorizontalLayout>",
     {0, 0, 100, 30},
     // 80 wide inside; a takes 3 + 20, 2 + 2 between: 53 shared as 27 and 26.
     {{L"a", {13, 4, 33, 12}}, {L"b", {35, 0, 62, 30}}, {L"c", {64, 0, 90, 30}}}},
    {"float: placed at its pos relative to the parent, outside the flow",
     L"<VerticalLayout><Control name='flow'/>"
     L"<Control name='f' float='true' pos='10,20,60,40'/>"
     L"<Control name='r' float='true' pos='-42,4,-10,36'/></VerticalLayout>",
     {100, 200, 400, 300},
     {{L"flow", {100, 200, 400, 300}}, {L"f", {110, 220, 160, 240}}, {L"r", {358, 204, 390, 236}}}},
    {"container: children fill the inset rectangle on top of each other",
     L"<Container inset='2,2,2,2'><Control name='a'/><Control name='b' width='10' height='5'/>"
     L"<Control name='c' padding='1,1,1,1'/></Container>",
     {0, 0, 50, 40},
     {{L"a", {2, 2, 48, 38}}, {L"b", {2, 2, 12, 7}}, {L"c", {3, 3, 47, 37}}}},
    {"nested: a vertical layout inside a horizontal one",
     L"<HorizontalLayout><Control name='side' width='100'/>"
     L"<VerticalLayout name='main'><Control name='top' height='32'/><Control name='rest'/>"
     L"</VerticalLayout></HorizontalLayout>",
     {0, 0, 300, 200},
     {{L"main", {100, 0, 300, 200}}, {L"top", {100, 0, 300, 32}}, {L"rest", {100, 32, 300, 200}}}},
};

}  // namespace

TEST(ToolkitLayout, Table) {
    for (const auto& c : kCases) {
        const std::string context = c.what;
        CDialogBuilder builder;
        std::wstring xml = std::wstring(L"<Window>") + c.xml + L"</Window>";
        // No paint manager is passed, so lengths are expected exactly as the XML gives them, one
        // pixel to a unit.
        std::unique_ptr<CControlUI> root(builder.CreateFromString(xml.c_str(), nullptr, nullptr));
        // The tree is used right below, so a failed build has to end the test here, with the
        // builder's own error text in the message.
        ASSERT_TRUE(root) << context << ": " << Narrow(builder.Error().str());
        root->SetPos(c.area, false);
        for (const auto& e : c.expected) {
            CControlUI* control = root->FindControlByName(e.name);
            // An ASSERT leaves the whole test, so the cases after this one are not run; the EXPECT
            // below lets the remaining controls and cases go on after a wrong rectangle.
            ASSERT_NE(control, nullptr) << context << ": " << Narrow(e.name);
            // Taking the address of the result relies on GetPos() returning a reference and not a
            // copy.
            EXPECT_TRUE(EqualRect(&control->GetPos(), &e.rc))
                << context << ": " << Narrow(e.name) << ": " << Show(control->GetPos())
                << " instead of " << Show(e.rc);
        }
    }
}

// SetPos is called once, before the visibility changes. The positions checked at the end can
// therefore only be right if SetVisible itself has the parent arrange its children anew.
TEST(ToolkitLayout, ShowingAControlLaysItsParentOutAgain) {
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.CreateFromString(
        L"<Window><HorizontalLayout><Label name='title'/>"
        L"<Button name='maxbtn' width='32'/><Button name='restorebtn' width='32' visible='false'/>"
        L"<Button name='closebtn' width='32'/></HorizontalLayout></Window>",
        nullptr, nullptr));
    ASSERT_TRUE(root);
    root->SetPos({0, 0, 200, 32}, false);
    CControlUI* max = root->FindControlByName(L"maxbtn");
    CControlUI* restore = root->FindControlByName(L"restorebtn");
    // Two visible buttons of 32 are taken off the 200: 200 - 64 = 136. The hidden restorebtn takes
    // no space.
    EXPECT_EQ(max->GetPos().left, 136);
    max->SetVisible(false);
    restore->SetVisible(true);
    // The button now shown takes over the place of the hidden one, 136 to 168, and closebtn starts
    // at 168 as it did before the swap.
    EXPECT_EQ(restore->GetPos().left, 136);
    EXPECT_EQ(restore->GetPos().right, 168);
    EXPECT_EQ(root->FindControlByName(L"closebtn")->GetPos().left, 168);
}

// The layout gives title 0 to 288 and closebtn 288 to 320 in the top 32 rows, with body below them
// down to 240.
TEST(ToolkitLayout, HitTestingFindsTheDeepestVisibleControl) {
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.CreateFromString(
        L"<Window><VerticalLayout name='root'><HorizontalLayout name='bar' height='32'>"
        L"<Label name='title'/><Button name='closebtn' width='32'/></HorizontalLayout>"
        L"<Control name='body'/><Control name='over' float='true' pos='0,40,10,50' "
        L"visible='false'/>"
        L"</VerticalLayout></Window>",
        nullptr, nullptr));
    ASSERT_TRUE(root);
    root->SetPos({0, 0, 320, 240}, false);
    struct Probe {
        POINT pt;
        const wchar_t* name;
    };
    // Right and bottom edges are exclusive: x 287 is the last column of title and 288 the first of
    // closebtn, while row 31 still belongs to the bar. The point 5,45 lies inside the float
    // `over`, which is invisible and so must let the hit through to body.
    const Probe probes[] = {{{5, 5}, L"title"},       {{300, 10}, L"closebtn"},
                            {{288, 31}, L"closebtn"}, {{287, 31}, L"title"},
                            {{5, 45}, L"body"},       {{100, 239}, L"body"}};
    for (const auto& p : probes) {
        CControlUI* hit = root->FindControlAt(p.pt);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->GetName().str(), p.name) << p.pt.x << "," << p.pt.y;
    }
    // One column past the right edge: the result is null, not the root or the nearest control.
    EXPECT_EQ(root->FindControlAt({320, 10}), nullptr);
}
