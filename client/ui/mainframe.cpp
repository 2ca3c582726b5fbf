/*
 * Builds the frame's windows in OnCreate and passes typed chat text on to the view. A click on the
 * send button reaches OnSendButton through the message map; it copies the field, clears it and
 * hands the copy to SendChatText. The constructor publishes the status bar through g_pStatusBar
 * before any window exists, so a non-null pointer does not show that the bar has been created.
 */
#include "mainframe.h"

#include "briskoview.h"
#include "lineedit.h"

CStatusBar* g_pStatusBar = nullptr;

namespace {

// The order gives the pane numbers: ID_INDICATOR_CONNECT must stay second, since the view writes
// the connection state into pane 1.
const UINT indicators[] = {
    ID_SEPARATOR,          // message pane
    ID_INDICATOR_CONNECT,  // connection state
    ID_INDICATOR_KANA,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

// The most the send bar takes of the text field: a 256-byte buffer with its terminating zero.
constexpr int SEND_BUFFER_SIZE = 256;

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_COMMAND(ID_VIEW_TOOLBAR, OnViewSendBar)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateViewSendBar)
    ON_BN_CLICKED(IDC_SEND, OnSendButton)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
{
    g_pStatusBar = &m_wndStatusBar;
}

CMainFrame::~CMainFrame()
{
    m_wndSendBar.DestroyWindow();
    m_wndStatusBar.DestroyWindow();
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 makes the window creation fail, so no frame comes up without sockets.
    if (!AfxSocketInit())
        return -1;
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;

    if (!m_wndSendBar.Create(this, IDD_SEND_BAR, CBRS_BOTTOM | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC, IDW_SEND_BAR))
        return -1;
    m_wndSendBar.SetWindowText("メッセージ");
    // A pasted text must not carry a second protocol line.
    AfxCutInsertedTextAtLineBreak(m_wndSendBar.GetDlgItem(IDC_MESSAGE));

    if (!m_wndStatusBar.Create(this) ||
        !m_wndStatusBar.SetIndicators(indicators, int(sizeof(indicators) / sizeof(UINT))))
        return -1;

    // Both the bar and the frame must allow bottom docking before DockControlBar can attach the
    // bar there.
    m_wndSendBar.EnableDocking(CBRS_ALIGN_BOTTOM);
    EnableDocking(CBRS_ALIGN_BOTTOM);
    DockControlBar(&m_wndSendBar);
    return 0;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The title is the application's name alone, never the document's.
    cs.style &= ~DWORD(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    return CFrameWnd::PreCreateWindow(cs);
}

void CMainFrame::SetPrompt(CString prompt)
{
    m_wndSendBar.SetDlgItemText(IDC_PROMPT, prompt);
}

void CMainFrame::OnViewSendBar()
{
    ShowControlBar(&m_wndSendBar, !m_wndSendBar.IsWindowVisible(), FALSE);
}

void CMainFrame::OnUpdateViewSendBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_wndSendBar.IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnSendButton()
{
    CBriskoView* pView = GetChatView();

    // A local copy, because the field is emptied before the view gets the text.
    char text[SEND_BUFFER_SIZE];
    m_wndSendBar.GetDlgItemText(IDC_MESSAGE, text, SEND_BUFFER_SIZE);
    m_wndSendBar.SetDlgItemText(IDC_MESSAGE, "");

    if (pView)
        pView->SendChatText(text);
}
