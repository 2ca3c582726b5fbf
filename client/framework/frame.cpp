/*
 * Builds a main window on a QMainWindow and manages it from creation to deletion. LoadFrame
 * prepares title, style and size; the creation then runs OnCreate, which adds menus and shortcuts
 * and lets OnCreateClient make the view. The active view links the frame to its document: the
 * title, the save question and the first stop of command routing go through it. Closing runs from
 * the close event over PostClose to OnClose, which either stops at the save question or destroys
 * the window and deletes the frame. Bars are held as plain pointers and found by control id.
 */
#include "frame.h"

#include "afxstrings.h"
#include "app.h"
#include "controlbar.h"
#include "cp932.h"
#include "document.h"
#include "menus.h"
#include "statusbar.h"
#include "view.h"

#include <QCloseEvent>
#include <algorithm>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

namespace {

// How often the status bar's indicators ask their update handlers, as an idle loop would.
constexpr int INDICATOR_UPDATE_MS = 250;
constexpr int DEFAULT_WIDTH = 640;
constexpr int DEFAULT_HEIGHT = 480;

// An id without an icon resource gives an empty QIcon; when both sizes exist, Qt picks the pixmap
// that suits the place where it is drawn.
QIcon IconOf(UINT nID)
{
    QIcon icon;
    if (const AfxIconResource* resource = AfxFindIcon(nID)) {
        if (resource->xpm32)
            icon.addPixmap(QPixmap(resource->xpm32));
        if (resource->xpm16)
            icon.addPixmap(QPixmap(resource->xpm16));
    }
    return icon;
}

// The order of the tests is the priority when several bits are set: CBRS_ALIGN_LEFT |
// CBRS_ALIGN_TOP gives the top area. No edge bit gives NoDockWidgetArea.
Qt::DockWidgetArea DockAreaOf(DWORD align)
{
    if (align & CBRS_ALIGN_BOTTOM)
        return Qt::BottomDockWidgetArea;
    if (align & CBRS_ALIGN_TOP)
        return Qt::TopDockWidgetArea;
    if (align & CBRS_ALIGN_LEFT)
        return Qt::LeftDockWidgetArea;
    if (align & CBRS_ALIGN_RIGHT)
        return Qt::RightDockWidgetArea;
    return Qt::NoDockWidgetArea;
}

Qt::DockWidgetAreas DockAreasOf(DWORD align)
{
    Qt::DockWidgetAreas areas;
    for (DWORD edge : {DWORD(CBRS_ALIGN_BOTTOM), DWORD(CBRS_ALIGN_TOP), DWORD(CBRS_ALIGN_LEFT),
                       DWORD(CBRS_ALIGN_RIGHT)}) {
        if (align & edge)
            areas |= DockAreaOf(edge);
    }
    return areas;
}

}  // namespace

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_COMMAND_EX_RANGE(ID_VIEW_STATUS_BAR, ID_VIEW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_EXT, ID_INDICATOR_KANA, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

// Covers a frame deleted while its window still exists. Virtual handlers reached from here are
// CFrameWnd's own, because the derived part is already gone.
CFrameWnd::~CFrameWnd()
{
    if (m_pWidget)
        DestroyWindow();
}

QMainWindow* CFrameWnd::GetMainWindow() const
{
    return qobject_cast<QMainWindow*>(m_pWidget);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.style == 0)
        cs.style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext)
{
    // OnCreate looks up the menu and the accelerators by this id, so it must be set before the
    // window is created.
    m_nIDHelp = nIDResource;
    m_strTitle = AfxExtractSubString(AfxLoadFrameworkString(nIDResource), 0);

    CREATESTRUCT cs;
    cs.style = dwDefaultStyle;
    cs.lpszName = m_strTitle;
    cs.pParent = pParentWnd;
    cs.cx = DEFAULT_WIDTH;
    cs.cy = DEFAULT_HEIGHT;
    if (!PreCreateWindow(cs))
        return FALSE;
    // Read back after PreCreateWindow, which may have changed the style; OnUpdateFrameTitle later
    // tests these bits.
    m_dwStyle = cs.style;

    auto* window = new QMainWindow(pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr);
    window->resize(cs.cx, cs.cy);
    window->setWindowTitle(AfxToUnicode(m_strTitle));
    window->setWindowIcon(IconOf(nIDResource));
    window->setDockOptions(QMainWindow::AnimatedDocks);
    // OnCreate has no parameter for the context, so it is lent through this member during
    // creation. It is cleared afterwards because the caller's object need not outlive this call.
    m_pCreateContext = pContext;
    const BOOL created = CreateFromWidget(window, cs);
    m_pCreateContext = nullptr;
    if (!created) {
        // A view made before the creation failed goes with the window.
        delete m_pActiveView;
        m_pActiveView = nullptr;
        return FALSE;
    }
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    QMainWindow* window = GetMainWindow();
    m_menus = std::make_unique<AfxFrameMenus>(this);
    if (const AfxMenuResource* menu = AfxFindMenu(m_nIDHelp))
        m_menus->BuildMenuBar(window, *menu);
    if (const AfxAcceleratorTable* accelerators = AfxFindAccelerators(m_nIDHelp))
        m_menus->AddAccelerators(window, *accelerators);
    if (!OnCreateClient(lpCreateStruct, m_pCreateContext))
        return -1;

    // The timer is a child of the window, which is also the connection's context, so both end with
    // it. A tick without a status bar does nothing.
    auto* indicatorTimer = new QTimer(window);
    QObject::connect(indicatorTimer, &QTimer::timeout, window, [this] {
        if (auto* bar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
            bar->UpdateIndicators(this);
    });
    indicatorTimer->start(INDICATOR_UPDATE_MS);
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT /*lpcs*/, CCreateContext* pContext)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return TRUE;
    CObject* object = pContext->m_pNewViewClass->CreateObject();
    // The cast gives null when the class is not a view or could not be created; the object is then
    // deleted through its CObject pointer.
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        delete object;
        return FALSE;
    }
    if (!view->CreateView(this, pContext->m_pCurrentDoc)) {
        delete view;
        return FALSE;
    }
    GetMainWindow()->setCentralWidget(view->GetSafeHwnd());
    // From here the frame owns the view: OnDestroy deletes it, or LoadFrame when the creation
    // fails later.
    SetActiveView(view);
    return TRUE;
}

void CFrameWnd::OnDestroy()
{
    // The view goes with its frame; a document left without views closes.
    if (CView* view = m_pActiveView) {
        // Cleared first, so that commands arriving while the view is torn down are no longer
        // routed to it. The document is fetched before the view is deleted, as it is still needed
        // afterwards.
        m_pActiveView = nullptr;
        CDocument* document = view->GetDocument();
        view->DestroyWindow();
        delete view;
        if (document && document->GetViews().empty())
            document->OnCloseDocument();
    }
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        app->OnMainWindowDestroyed();
    }
    CWnd::OnDestroy();
}

BOOL CFrameWnd::OnWidgetEvent(QEvent* event)
{
    if (event->type() != QEvent::Close)
        return FALSE;
    // The close box asks first; the frame closes itself once the question is answered.
    event->ignore();
    PostClose();
    return TRUE;
}

void CFrameWnd::PostClose()
{
    // OnClose deletes the frame, which must not happen inside the widget's own event handler, so
    // it waits for the event loop. If the widget is gone by then, OnClose is not run.
    QPointer<QWidget> widget = m_pWidget;
    QTimer::singleShot(0, widget, [this, widget] {
        if (widget)
            OnClose();
    });
}

// The frame must have been allocated with new, and callers must not touch it after this returns,
// unless they know that the user cancelled. Without an active document nothing is asked.
void CFrameWnd::OnClose()
{
    CDocument* document = GetActiveDocument();
    if (document && !document->SaveModified())
        return;
    DestroyWindow();
    delete this;
}

void CFrameWnd::SetActiveView(CView* pView)
{
    m_pActiveView = pView;
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

// The view is filled and the title set before the window is shown, so it appears with its content
// in place.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (m_pActiveView)
        m_pActiveView->OnInitialUpdate();
    OnUpdateFrameTitle(TRUE);
    if (pDoc)
        pDoc->UpdateAllViews(nullptr);
    if (bMakeVisible)
        ShowWindow(SW_SHOW);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_pWidget)
        return;
    CString title = m_strTitle;
    CDocument* document = GetActiveDocument();
    // With the title "App" and a document "notes", FWS_ADDTOTITLE gives "App - notes", and adding
    // FWS_PREFIXTITLE gives "notes - App". FWS_PREFIXTITLE alone has no effect.
    if (bAddToTitle && (m_dwStyle & FWS_ADDTOTITLE) && document) {
        const CString name = document->GetTitle();
        if (m_dwStyle & FWS_PREFIXTITLE)
            title = name + " - " + m_strTitle;
        else
            title = m_strTitle + " - " + name;
    }
    m_pWidget->setWindowTitle(AfxToUnicode(title));
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    m_bars.push_back(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), pBar), m_bars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (CControlBar* bar : m_bars) {
        if (UINT(bar->GetDlgCtrlID()) == nID)
            return bar;
    }
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL /*bDelay*/)
{
    if (pBar && pBar->GetSafeHwnd())
        pBar->GetSafeHwnd()->setVisible(bShow != FALSE);
}

// Must be called before DockControlBar: the mask starts at 0, which leaves no edge to dock at.
// Bars already docked are not moved.
void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT /*nDockBarID*/, const CRect* /*lpRect*/)
{
    auto* dock = pBar ? qobject_cast<QDockWidget*>(pBar->GetSafeHwnd()) : nullptr;
    if (!dock)
        return;
    // Qt's allowed areas only bind the user's dragging: the frame docks the bar itself.
    const DWORD edges = m_dwDockStyle & pBar->GetDockStyle();
    dock->setAllowedAreas(DockAreasOf(edges));
    // If frame and bar share top and bottom, the user may drag the bar to either, but it starts at
    // the bottom.
    const Qt::DockWidgetArea area = DockAreaOf(edges);
    if (area == Qt::NoDockWidgetArea)
        return;
    dock->setFloating(false);
    // The orientation is the direction in which bars sharing an area are split: bars at the top or
    // bottom are stacked above each other, those at the sides stand next to each other.
    GetMainWindow()->addDockWidget(area, dock, area == Qt::BottomDockWidgetArea || area == Qt::TopDockWidgetArea
                                                   ? Qt::Vertical
                                                   : Qt::Horizontal);
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    if (auto* bar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
        bar->SetPaneText(0, lpszText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    SetMessageText(AfxExtractSubString(AfxLoadFrameworkString(nID), 0));
}

void CFrameWnd::UpdateMenuItems()
{
    if (m_menus)
        m_menus->UpdateItems();
}

QAction* CFrameWnd::FindMenuItem(UINT nID) const
{
    return m_menus ? m_menus->FindItem(nID) : nullptr;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI)
{
    // The active view (and through it its document), the frame, then the application.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(nID, nCode, pCmdUI))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pCmdUI);
}

// The command id doubles as the control id of the bar to toggle. FALSE tells the message map that
// the command was not handled here, so routing can go on.
BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
    return TRUE;
}

// Without such a bar the item is greyed; otherwise its check mark follows the bar's real
// visibility, not a stored flag.
void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->SetCheck(bar->IsWindowVisible() ? 1 : 0);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    // Qt does not tell the state of the lock keys: an indicator that cannot know stays blank.
    pCmdUI->Enable(FALSE);
}
