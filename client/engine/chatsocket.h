// CChatSocket: the client's connection to the chat server. It keeps no state of its own and
// forwards every notification to the chat view, found anew each time.
#pragma once

#include "framework.h"

class CChatSocket : public CAsyncSocket {
public:
    CChatSocket();
    ~CChatSocket() override;

protected:
    // Each finds the view with GetChatView and hands the notification on as its last step: the
    // view may delete this socket, at once or while a message box runs.
    void OnReceive(int nErrorCode) override;
    void OnSend(int nErrorCode) override;
    void OnConnect(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
};
