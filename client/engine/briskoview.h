// CBriskoView: the chat log view. It owns the connection to the server (socket, state, the
// no-response timer, the receive buffer and the connect dialog) and shows what arrives.
#pragma once

#include "connectdlg.h"
#include "framework.h"
#include "resource.h"

class CChatSocket;

// Connection states kept in m_nState.
enum { STATE_IDLE = 0, STATE_LOGIN_SENT = 1 };
// Timer id of the no-response timer; it runs while a login is unanswered.
enum : UINT_PTR { IDT_NO_RESPONSE = 1 };
// Caption of every message box the chat engine shows.
extern const char ERROR_CAPTION[];

class CBriskoView : public CRichEditView {
protected:
    CBriskoView();
    DECLARE_DYNCREATE(CBriskoView)

public:
    ~CBriskoView() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;

    // Called by the main frame's send button with the typed text (at most 255 bytes).
    void SendChatText(LPCTSTR text);

    // Called by CChatSocket's notifications.
    void OnSocketConnect(int nErrorCode);
    void OnSocketSend(int nErrorCode);
    void OnSocketClose(int nErrorCode);
    void OnSocketReceive(int nErrorCode, LPCTSTR text);

    // Takes the next line (without its LF) off the front of `buffer`; empty when none is complete.
    static CString GetLine(CString& buffer);
    void AppendLog(CString text, COLORREF color);

    CString m_strRecvBuf;
    CString m_strPrompt;
    int m_nState;
    CChatSocket* m_pSocket;
    CConnectDlg m_dlgConnect;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    void OnServerConnect();
    void OnServerDisconnect();

private:
    // The first data after the login line: the server has answered.
    void CompleteLogin();
    // Takes every complete line off m_strRecvBuf and acts on it.
    void HandleCompleteLines();
    void ShowRecordLine(const CString& line);

    DECLARE_MESSAGE_MAP()
};

// The main window's active view if it is the chat view, else null.
CBriskoView* GetChatView();
