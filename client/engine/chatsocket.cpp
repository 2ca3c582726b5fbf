#include "chatsocket.h"

#include "briskoview.h"

namespace {

// The most that one receive notification takes off the socket.
constexpr int RECEIVE_PIECE_SIZE = 1024;

}  // namespace

CChatSocket::CChatSocket() = default;

CChatSocket::~CChatSocket() = default;

// The base class's handlers do nothing; they run before the view is called because nothing may
// touch this object once the view has been.

void CChatSocket::OnReceive(int nErrorCode)
{
    CAsyncSocket::OnReceive(nErrorCode);
    char piece[RECEIVE_PIECE_SIZE + 1];
    const int received = Receive(piece, RECEIVE_PIECE_SIZE, 0);
    if (received == SOCKET_ERROR)
        return;
    piece[received] = '\0';
    if (CBriskoView* view = GetChatView())
        view->OnSocketReceive(nErrorCode, piece);
}

void CChatSocket::OnSend(int nErrorCode)
{
    CAsyncSocket::OnSend(nErrorCode);
    if (CBriskoView* view = GetChatView())
        view->OnSocketSend(nErrorCode);
}

void CChatSocket::OnConnect(int nErrorCode)
{
    CAsyncSocket::OnConnect(nErrorCode);
    if (CBriskoView* view = GetChatView())
        view->OnSocketConnect(nErrorCode);
}

void CChatSocket::OnClose(int nErrorCode)
{
    CAsyncSocket::OnClose(nErrorCode);
    if (CBriskoView* view = GetChatView())
        view->OnSocketClose(nErrorCode);
}
