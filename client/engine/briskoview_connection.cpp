// CBriskoView, the connection half: connecting and logging in, the no-response time-out, sending
// what the user types and ending the connection, whoever ends it.
#include "briskoview.h"

#include "chatsocket.h"
#include "mainframe.h"
#include "protocol.h"

#include <new>

namespace {

// The server must answer the login line within this time. Tests build the engine with a short one.
#ifdef BRISKO_TEST_TIMING
constexpr UINT NO_RESPONSE_MILLISECONDS = 2000;
#else
constexpr UINT NO_RESPONSE_MILLISECONDS = 60000;
#endif

// The status bar's pane that tells the connection state (indicator ID_INDICATOR_CONNECT).
constexpr int CONNECTION_PANE = 1;

void ShowConnectionState(const char* text)
{
    if (g_pStatusBar)
        g_pStatusBar->SetPaneText(CONNECTION_PANE, text, TRUE);
}

void ShowPrompt(const CString& prompt)
{
    CWinApp* app = AfxGetApp();
    CWnd* mainWnd = app ? app->m_pMainWnd : nullptr;
    if (mainWnd && mainWnd->IsKindOf(RUNTIME_CLASS(CMainFrame)))
        static_cast<CMainFrame*>(mainWnd)->SetPrompt(prompt);
}

}  // namespace

IMPLEMENT_DYNCREATE(CBriskoView, CRichEditView)

BEGIN_MESSAGE_MAP(CBriskoView, CRichEditView)
    ON_COMMAND(ID_CONNECT, OnServerConnect)
    ON_COMMAND(ID_DISCONNECT, OnServerDisconnect)
END_MESSAGE_MAP()

CBriskoView::CBriskoView() : m_nState(STATE_IDLE), m_pSocket(nullptr) {}

CBriskoView::~CBriskoView()
{
    // The window is closing: the connection ends without a word to the server.
    if (m_pSocket) {
        m_pSocket->Close();
        delete m_pSocket;
        m_pSocket = nullptr;
    }
}

CBriskoView* GetChatView()
{
    CWinApp* app = AfxGetApp();
    CWnd* mainWnd = app ? app->m_pMainWnd : nullptr;
    if (!mainWnd || !mainWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        return nullptr;
    CView* view = static_cast<CFrameWnd*>(mainWnd)->GetActiveView();
    if (!view || !view->IsKindOf(RUNTIME_CLASS(CBriskoView)))
        return nullptr;
    return static_cast<CBriskoView*>(view);
}

void CBriskoView::OnServerConnect()
{
    if (m_pSocket)
        return;
    m_dlgConnect.m_nPort = DEFAULT_PORT;
    if (m_dlgConnect.DoModal() != IDOK)
        return;

    m_pSocket = new (std::nothrow) CChatSocket;
    if (!m_pSocket)
        return;
    if (!m_pSocket->Create(0, SOCK_STREAM,
                           FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE, nullptr)) {
        // The socket goes before the box: its nested loop may run the engine meanwhile.
        delete m_pSocket;
        m_pSocket = nullptr;
        AfxMessageBox("Socketの作成に失敗しました", MB_OK);
        return;
    }
    // Nothing left over from an earlier connection is joined to this one's first line.
    m_strRecvBuf.Empty();

    if (!m_pSocket->Connect(m_dlgConnect.m_strHost, UINT(m_dlgConnect.m_nPort))) {
        const int error = CAsyncSocket::GetLastError();
        if (error != WSAEWOULDBLOCK) {
            delete m_pSocket;
            m_pSocket = nullptr;
            CString message;
            message.Format("エラーが発生しました (%d)", error);
            MessageBox(message, ERROR_CAPTION, MB_OK);
            return;
        }
    }
    ShowConnectionState("接続中...");
}

void CBriskoView::OnSocketConnect(int /*nErrorCode*/)
{
    const COLORREF color = m_dlgConnect.m_crColor;
    CString login;
    login.Format(LOGIN_LINE_FORMAT, GetRValue(color), GetGValue(color), GetBValue(color),
                 static_cast<LPCTSTR>(m_dlgConnect.m_strHandle));
    m_strPrompt.Format("%s >", static_cast<LPCTSTR>(m_dlgConnect.m_strHandle));
    if (m_pSocket)
        m_pSocket->Send(login, login.GetLength(), 0);
    SetTimer(IDT_NO_RESPONSE, NO_RESPONSE_MILLISECONDS, nullptr);
    m_nState = STATE_LOGIN_SENT;
}

void CBriskoView::OnSocketSend(int /*nErrorCode*/) {}

void CBriskoView::CompleteLogin()
{
    if (m_nState != STATE_LOGIN_SENT)
        return;
    KillTimer(IDT_NO_RESPONSE);
    m_nState = STATE_IDLE;
    ShowPrompt(m_strPrompt);
    ShowConnectionState("接続");
}

void CBriskoView::SendChatText(LPCTSTR text)
{
    if (!m_pSocket)
        return;
    CString line;
    if (text[0] == '\0')
        line = RELOAD_LINE;
    else
        line.Format(SEND_LINE_FORMAT, text);
    m_pSocket->Send(line, line.GetLength(), 0);
}

void CBriskoView::OnServerDisconnect()
{
    if (!m_pSocket)
        return;
    if (m_nState == STATE_LOGIN_SENT) {
        KillTimer(IDT_NO_RESPONSE);
        m_nState = STATE_IDLE;
    }
    m_pSocket->ShutDown(CAsyncSocket::sends);
    m_pSocket->Close();
    delete m_pSocket;
    m_pSocket = nullptr;
    ShowConnectionState("未接続");
    ShowPrompt("");
}

void CBriskoView::OnSocketClose(int /*nErrorCode*/)
{
    // The no-response timer and the state stay: a server that closed before answering the login
    // is still reported when the timer runs out.
    delete m_pSocket;
    m_pSocket = nullptr;
    ShowConnectionState("未接続");
    ShowPrompt("");
}

void CBriskoView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == IDT_NO_RESPONSE) {
        // Disconnected before the box, whose nested loop lets other notifications in.
        m_nState = STATE_IDLE;
        KillTimer(IDT_NO_RESPONSE);
        OnServerDisconnect();
        MessageBox("応答がありませんでした。サーバーかポート番号が間違っている可能性があります",
                   ERROR_CAPTION, MB_ICONERROR);
    }
    CRichEditView::OnTimer(nIDEvent);
}
