// CFrameWnd: the main window (a QMainWindow) holding a view, bars along its edges, the menu bar
// and the accelerator table. Commands go to the active view (and its document), the frame and
// then the application.
#pragma once

#include "resources.h"
#include "wnd.h"

#include <memory>
#include <vector>

class CControlBar;
class CDocTemplate;
class CDocument;
class CView;
class QMainWindow;
class QMenuBar;
class QAction;
class AfxFrameMenus;

// Frame styles.
enum : DWORD {
    FWS_ADDTOTITLE = 0x8000,    // the title shows the document's name
    FWS_PREFIXTITLE = 0x4000,   // ... in front of the application's name
    WS_THICKFRAME = 0x00040000,
    WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
};

// What a frame needs to build its view: the view's class and the document it shows.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window with the title, menu, accelerators and icon of resource `nIDResource`
    // and, given a context, its view.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* pView);
    CDocument* GetActiveDocument() const;
    // Runs the view's first update and shows the frame.
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    // Shows the document's title or not, as the frame's style says.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    DWORD GetStyle() const { return m_dwStyle; }

    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    // Edges (CBRS_ALIGN_*) where bars may dock.
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar at the first edge both it and the frame allow (bottom first).
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, const CRect* lpRect = nullptr);
    // The bar with control id `nID`, or null.
    CControlBar* GetControlBar(UINT nID) const;

    // Text of the status bar's message pane; an id shows the part of its string before "\n".
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);

    // Runs the update handlers of every menu item (check marks, enabling).
    void UpdateMenuItems();
    // The menu bar item of command `nID`, or null.
    QAction* FindMenuItem(UINT nID) const;
    QMainWindow* GetMainWindow() const;

    // Closes the frame as its close box would, once the current event is done.
    void PostClose();

    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    BOOL OnWidgetEvent(QEvent* event) override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    // Asks the document to save, then destroys the frame.
    virtual void OnClose();

    // The standard bar toggles (status bar) and their check marks.
    BOOL OnBarCheck(UINT nID);
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    // Key lock indicators of the status bar.
    void OnUpdateKeyIndicator(CCmdUI* pCmdUI);

    CString m_strTitle;
    UINT m_nIDHelp = 0;

private:
    friend class CControlBar;
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    CView* m_pActiveView = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    std::vector<CControlBar*> m_bars;
    std::unique_ptr<AfxFrameMenus> m_menus;

    DECLARE_MESSAGE_MAP()
};
