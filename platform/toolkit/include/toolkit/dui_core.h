// Notifications, message maps and the small interfaces every window implements.
#pragma once

#include <windows.h>

#include "toolkit/dui_string.h"

class CControlUI;

// A notification from a control to its window ("click", ...).
typedef struct tagTNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse = {0, 0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
} TNotifyUI;

class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class IMessageFilterUI {
public:
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

protected:
    ~IMessageFilterUI() = default;
};

class IDialogBuilderCallback {
public:
    // Returns a control for a skin element class the toolkit does not build
    // itself, or null.
    virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

// Message maps: a table of (notification type, control name) -> handler,
// chained to a base table.
class CNotifyPump;
typedef void (CNotifyPump::*DUI_PMSG)(TNotifyUI& msg);

// Handler kinds.
enum DuiSig {
    DuiSig_end = 0,  // end of table
    DuiSig_lwl = 1,  // LRESULT (WPARAM, LPARAM)
    DuiSig_vn = 2,   // void (TNotifyUI&)
};

struct DUI_MSGMAP_ENTRY {
    CDuiString sMsgType;
    CDuiString sCtrlName;
    UINT nSig;
    DUI_PMSG pfn;
};

struct DUI_MSGMAP {
    const DUI_MSGMAP* (*pfnGetBaseMap)();
    const DUI_MSGMAP_ENTRY* lpEntries;
};

#define DUI_DECLARE_MESSAGE_MAP()                     \
private:                                              \
    static const DUI_MSGMAP_ENTRY _messageEntries[];  \
                                                      \
protected:                                            \
    static const DUI_MSGMAP* _GetBaseMessageMap();    \
    const DUI_MSGMAP* GetMessageMap() const override; \
                                                      \
public:                                               \
    static const DUI_MSGMAP messageMap;

#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const DUI_MSGMAP* theClass::_GetBaseMessageMap() { return &baseClass::messageMap; } \
    const DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; } \
    const DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap,             \
                                             &theClass::_messageEntries[0]};            \
    const DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {
#define DUI_ON_MSGTYPE(msgtype, memberFxn) \
    {CDuiString(msgtype), CDuiString(L""), DuiSig_vn, static_cast<DUI_PMSG>(&memberFxn)},

#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn) \
    {CDuiString(msgtype), CDuiString(ctrname), DuiSig_vn, static_cast<DUI_PMSG>(&memberFxn)},

#define DUI_END_MESSAGE_MAP()                                \
    {CDuiString(L""), CDuiString(L""), DuiSig_end, nullptr}, \
    }                                                        \
    ;

// Dispatches notifications through the message map of the derived class.
class CNotifyPump {
public:
    // Not virtual: the pump's table holds GetMessageMap alone; windows are
    // deleted through their primary base.
    ~CNotifyPump() = default;
    // Finds the first entry, walking from the most derived map to its bases,
    // whose type matches and whose control name is empty or matches, and
    // calls it. Returns whether one was found.
    bool NotifyPump(TNotifyUI& msg);

    static const DUI_MSGMAP messageMap;

protected:
    virtual const DUI_MSGMAP* GetMessageMap() const;

private:
    static const DUI_MSGMAP_ENTRY _messageEntries[];
};
