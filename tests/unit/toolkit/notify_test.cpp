// Message maps without windows: lookup order, control names, chaining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace {

// Each handler adds its own label to `calls`, so a test can compare which handlers ran and in what
// order. Derived pumps write to the same vector.
class BasePump : public CNotifyPump {
public:
    std::vector<std::wstring> calls;
    void OnAnyClick(TNotifyUI&) { calls.push_back(L"base:click"); }
    void OnTimer(TNotifyUI&) { calls.push_back(L"base:timer"); }
    DUI_DECLARE_MESSAGE_MAP()
};

// CNotifyPump is named as the base, so a type not listed here is looked up there next.
DUI_BEGIN_MESSAGE_MAP(BasePump, CNotifyPump)
DUI_ON_MSGTYPE(L"click", BasePump::OnAnyClick)
DUI_ON_MSGTYPE(L"timer", BasePump::OnTimer)
DUI_END_MESSAGE_MAP()

class DerivedPump : public BasePump {
public:
    void OnOkClick(TNotifyUI&) { calls.push_back(L"derived:okbtn"); }
    virtual void OnClick(TNotifyUI&) { calls.push_back(L"derived:click"); }
    DUI_DECLARE_MESSAGE_MAP()
};

// Order matters: a click from okbtn fits both entries, and the first match wins, so the named
// entry has to stand before the general one.
DUI_BEGIN_MESSAGE_MAP(DerivedPump, BasePump)
DUI_ON_MSGTYPE_CTRNAME(L"click", L"okbtn", DerivedPump::OnOkClick)
DUI_ON_MSGTYPE(L"click", DerivedPump::OnClick)
DUI_END_MESSAGE_MAP()

class OverridingPump : public DerivedPump {
public:
    // Has no message map of its own and is served by the one of DerivedPump, whose entry must
    // reach this override.
    void OnClick(TNotifyUI&) override { calls.push_back(L"overriding:click"); }
};

// Keeps only a pointer to the sender, which must outlive the message.
TNotifyUI Notification(const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return msg;
}

}  // namespace

TEST(ToolkitNotify, FirstMatchingEntryFromMostDerivedMapWins) {
    CControlUI ok, other;
    ok.SetName(L"okbtn");
    other.SetName(L"other");
    DerivedPump pump;
    auto m1 = Notification(L"click", &ok);
    auto m2 = Notification(L"click", &other);
    auto m3 = Notification(L"timer", &other);
    auto m4 = Notification(L"unknown", &other);
    EXPECT_TRUE(pump.NotifyPump(m1));
    EXPECT_TRUE(pump.NotifyPump(m2));
    EXPECT_TRUE(pump.NotifyPump(m3));  // found in the base map
    EXPECT_FALSE(pump.NotifyPump(m4));
    // Comparing the whole vector also shows that one handler ran per message: the base map's click
    // entry was not called as well.
    EXPECT_EQ(pump.calls,
              (std::vector<std::wstring>{L"derived:okbtn", L"derived:click", L"base:timer"}));
}

TEST(ToolkitNotify, EntriesCallVirtualHandlers) {
    // Without a name the control cannot match the okbtn entry, so the click goes on to the general
    // one.
    CControlUI c;
    OverridingPump pump;
    auto msg = Notification(L"click", &c);
    EXPECT_TRUE(pump.NotifyPump(msg));
    EXPECT_EQ(pump.calls, std::vector<std::wstring>{L"overriding:click"});
}

TEST(ToolkitNotify, RootMapIsEmptyAndHasNoBase) {
    // The null base getter is what ends the walk up the chain.
    EXPECT_EQ(CNotifyPump::messageMap.pfnGetBaseMap, nullptr);
    EXPECT_EQ(CNotifyPump::messageMap.lpEntries[0].nSig, static_cast<UINT>(DuiSig_end));
    CNotifyPump pump;
    CControlUI c;
    auto msg = Notification(L"click", &c);
    EXPECT_FALSE(pump.NotifyPump(msg));
    // WindowImplBase's own map chains to the root.
    EXPECT_EQ(WindowImplBase::messageMap.pfnGetBaseMap(), &CNotifyPump::messageMap);
}
