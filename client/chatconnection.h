// The client's one connection to the chat server: the socket, the login, the no-response timer and
// the reply parser. It holds the connection's state and no widget; the chat view drives it and
// shows what it reports, and tests drive it without a window.
#pragma once

#include "replyparser.h"

#include <QAbstractSocket>
#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

class ChatConnection : public QObject {
    Q_OBJECT

public:
    // What the status bar tells: no socket; a socket whose login is not yet answered; answered.
    enum class State { Disconnected, Connecting, LoggedIn };
    Q_ENUM(State)

    // The server must answer the login line within this time (noresponsetime.cpp).
    static const int NO_RESPONSE_MILLISECONDS;

    explicit ChatConnection(QObject* parent = nullptr);
    // An open connection is closed without a word to the server.
    ~ChatConnection() override;

    State state() const;
    // Whether a socket exists (connecting, waiting for the login's answer, or logged in).
    bool hasSocket() const;
    // The handle name of the current (or last) login; the prompt shows it.
    QString handle() const;
    // Whether a record's sender is this client's own login, as the server keeps the name (its
    // first 30 bytes up to the first white space).
    bool isOwnName(const QString& name) const;

    // Looks the host up without blocking and connects; once connected, logs in with the handle
    // name and the colour code of colour. Does nothing while a socket exists.
    void connectToServer(const QString& host, quint16 port, const QString& handle, const QColor& colour);
    // Half-closes and closes the socket; stops a pending login's timer. Nothing without a socket.
    void disconnectFromServer();
    // Sends "SEND text" in code page 932, or "RELD" for an empty text. The send bar has already
    // cut the text to 255 bytes. Nothing without a socket; a line sent before the login is lost.
    void sendChatText(const QString& text);

signals:
    void stateChanged(ChatConnection::State state);
    // A record line: the view appends Reply::logLine() in its colour.
    void recordReceived(const Reply& record);
    // An error reply's message. Receivers may run a nested event loop (a message box).
    void errorReplyReceived(const QString& message);
    // The connection could not be started: the host name does not resolve, or the attempt failed
    // at once. errorNumber is the number the user sees in "エラーが発生しました (%d)".
    void connectFailed(int errorNumber);
    // No socket could be made at all.
    void socketCreationFailed();
    // The server did not answer the login in time; the connection is already closed.
    void noResponse();

private:
    // The attempt has ended, made or not: the login line goes out (nowhere, when it failed) and the
    // no-response timer starts.
    void onConnected();
    void onReadyRead();
    // The server has closed the connection. The no-response timer runs on.
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onNoResponse();

    void sendLogin();
    // The first data after the login line: the server has answered.
    void completeLogin();
    void deliverReplies();
    void sendLine(const QByteArray& line);
    // Lets the socket go: it closes once what was written has gone, then deletes itself.
    void releaseSocket();
    void setState(State state);

    QTcpSocket* m_socket = nullptr;
    State m_state = State::Disconnected;
    bool m_attemptUnderWay = false;  // the socket is looking the host up or connecting
    bool m_loginPending = false;     // the login line has gone and nothing has answered it
    QTimer m_noResponseTimer;
    ReplyParser m_parser;
    QString m_handle;
    QColor m_colour;
};
