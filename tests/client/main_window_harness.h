// The program's main window with its chat view, started once per test program the way the
// program starts it, and put back to "not connected" with an empty log for every test.
#pragma once

#include "briskoapp.h"
#include "briskoview.h"
#include "mainframe.h"

#include <gtest/gtest.h>

#include <QTextEdit>

// Closes the window and its document while Qt still runs, after the last test.
class MainWindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (theApp.m_pMainWnd)
            theApp.ExitInstance();
    }
};
inline ::testing::Environment* const g_mainWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

class MainWindowHarness {
public:
    bool Create()
    {
        static const bool started = theApp.InitInstance() != FALSE;
        if (!started || !GetChatView())
            return false;
        Reset();
        return true;
    }

    // Ends a connection a test left open and empties what the tests look at.
    void Destroy() { Reset(); }

    void Command(UINT id) { theApp.m_pMainWnd->OnCommand(id, CN_COMMAND); }

    QString ConnectionPaneText() const
    {
        return g_pStatusBar ? AfxToUnicode(g_pStatusBar->GetPaneText(CONNECTION_PANE_INDEX)) : QString();
    }
    QString PromptText() const
    {
        CString text;
        if (CWnd* prompt = theApp.m_pMainWnd->GetDlgItem(IDC_PROMPT))
            prompt->GetWindowText(text);
        return AfxToUnicode(text);
    }

private:
    static constexpr int CONNECTION_PANE_INDEX = 1;

    void Reset()
    {
        CBriskoView* view = GetChatView();
        if (view->m_pSocket)
            Command(ID_DISCONNECT);
        view->KillTimer(IDT_NO_RESPONSE);
        view->m_nState = STATE_IDLE;
        view->m_strRecvBuf.Empty();
        view->GetRichEditCtrl().GetTextEdit()->clear();
        view->GetRichEditCtrl().SetModify(FALSE);
        g_pStatusBar->SetPaneText(CONNECTION_PANE_INDEX, "");
        static_cast<CMainFrame*>(theApp.m_pMainWnd)->SetPrompt("");
    }
};
