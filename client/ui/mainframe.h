// CMainFrame: the main window. Below the chat log it holds the send bar (prompt label, text
// field and "送信" button) and, at the very bottom, the status bar with the connection state.
#pragma once

#include "framework.h"
#include "resource.h"

// The main frame's status bar; the chat view writes the connection state into pane 1.
extern CStatusBar* g_pStatusBar;

class CMainFrame : public CFrameWnd {
protected:
    CMainFrame();
    DECLARE_DYNCREATE(CMainFrame)

public:
    ~CMainFrame() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Sets the send bar's prompt label.
    void SetPrompt(CString prompt);

protected:
    CStatusBar m_wndStatusBar;
    CDialogBar m_wndSendBar;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnViewSendBar();
    void OnUpdateViewSendBar(CCmdUI* pCmdUI);
    void OnSendButton();

    DECLARE_MESSAGE_MAP()
};
