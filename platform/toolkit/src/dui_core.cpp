/*
 * Routes a notification to a member function through static tables: NotifyPump starts with the map
 * that GetMessageMap returns, climbs the base maps up to the empty one here, and stops at the
 * first entry that fits.
 */
#include "toolkit/dui_core.h"

#include "toolkit/dui_controls.h"

#include <string>

// The root of every chain: no base and no entries.
const DUI_MSGMAP_ENTRY CNotifyPump::_messageEntries[] = {
    {CDuiString(L""), CDuiString(L""), DuiSig_end, nullptr},
};
const DUI_MSGMAP CNotifyPump::messageMap = {nullptr, &CNotifyPump::_messageEntries[0]};

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return &CNotifyPump::messageMap; }

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
    for (const DUI_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const DUI_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != DuiSig_end; ++e) {
            if (e->sMsgType != msg.sType) continue;
            // An entry without a control name fits whatever the sender; a named one also needs a
            // sender, so a message with a null pSender passes it by.
            if (!e->sCtrlName.IsEmpty() && !(msg.pSender && msg.pSender->GetName() == e->sCtrlName))
                continue;
            if (e->nSig == DuiSig_vn && e->pfn) {
                (this->*(e->pfn))(msg);
                return true;
            }
        }
    }
    return false;
}
