/*
 * Routes a command or an update request to a handler by searching static tables, from the object's
 * own class up to its bases. The entry's signature tag decides how the stored member pointer is
 * cast back before the call.
 */
#include "cmdtarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY noEntries[] = {{0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, noEntries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI)
{
    // The most derived map is searched first, so an entry there wins over a base class's entry for
    // the same id and code.
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (entry->nCode != nCode || nID < entry->nID || nID > entry->nLastID)
                continue;
            switch (entry->nSig) {
            case AfxSig_vv:
                if (pCmdUI)
                    return TRUE;  // a command handler exists: the item stays enabled
                (this->*entry->pfn)();
                return TRUE;
            case AfxSig_vCmdUI:
                if (!pCmdUI)
                    continue;
                (this->*reinterpret_cast<void (CCmdTarget::*)(CCmdUI*)>(entry->pfn))(pCmdUI);
                return TRUE;
            case AfxSig_bRange:
                if (pCmdUI)
                    return TRUE;
                // A range handler that returns FALSE lets the search go on to later entries and
                // base maps; continue here advances the entry loop, not the switch.
                if ((this->*reinterpret_cast<BOOL (CCmdTarget::*)(UINT)>(entry->pfn))(nID))
                    return TRUE;
                continue;
            case AfxSig_end:
                break;
            }
        }
    }
    return FALSE;
}
