// Command targets and message maps: commands (menu items, accelerators, buttons) and control
// notifications carry a numeric id and a code, and find their handler in the map of the class
// that declares it. Window events (create, destroy, timer, paint) are virtual handlers of CWnd.
#pragma once

#include "object.h"

class CCmdTarget;
class CCmdUI;

typedef void (CCmdTarget::*AFX_PMSG)();

enum AfxSig {
    AfxSig_end = 0,
    AfxSig_vv,       // void Handler()
    AfxSig_vCmdUI,   // void Handler(CCmdUI*)
    AfxSig_bRange,   // BOOL Handler(UINT id), for id ranges; FALSE lets routing go on
};

struct AFX_MSGMAP_ENTRY {
    int nCode;
    UINT nID;
    UINT nLastID;
    AfxSig nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// State of a user-interface item (a menu item or a bar) during its update handler.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE) { m_bEnabled = bOn; }
    virtual void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }
    virtual void SetText(const char* /*text*/) {}

    UINT m_nID = 0;
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Looks the command up in this object's message map and calls its handler; TRUE when one took
    // it. With a CCmdUI (code CN_UPDATE_COMMAND_UI) it runs the update handler instead; asked
    // with the code CN_COMMAND and a CCmdUI, it only tells whether a command handler exists.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                           \
protected:                                              \
    static const AFX_MSGMAP* GetThisMessageMap();       \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                 \
        {0, 0, 0, AfxSig_end, nullptr}};                                                  \
        static_assert(sizeof(ThisClass) > 0, "a map with no entries names its class too"); \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, messageEntries}; \
        return &messageMap;                                                               \
    }

#define AFX_VV(fn) static_cast<AFX_PMSG>(&ThisClass::fn)
#define AFX_CMDUI(fn) \
    reinterpret_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(CCmdUI*)>(&ThisClass::fn))
#define AFX_RANGE(fn) \
    reinterpret_cast<AFX_PMSG>(static_cast<BOOL (CCmdTarget::*)(UINT)>(&ThisClass::fn))

#define ON_COMMAND(id, fn) {CN_COMMAND, UINT(id), UINT(id), AfxSig_vv, AFX_VV(fn)},
#define ON_COMMAND_EX_RANGE(id, idLast, fn) {CN_COMMAND, UINT(id), UINT(idLast), AfxSig_bRange, AFX_RANGE(fn)},
#define ON_UPDATE_COMMAND_UI(id, fn) {CN_UPDATE_COMMAND_UI, UINT(id), UINT(id), AfxSig_vCmdUI, AFX_CMDUI(fn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn) \
    {CN_UPDATE_COMMAND_UI, UINT(id), UINT(idLast), AfxSig_vCmdUI, AFX_CMDUI(fn)},
#define ON_BN_CLICKED(id, fn) {BN_CLICKED, UINT(id), UINT(id), AfxSig_vv, AFX_VV(fn)},
#define ON_EN_CHANGE(id, fn) {EN_CHANGE, UINT(id), UINT(id), AfxSig_vv, AFX_VV(fn)},
