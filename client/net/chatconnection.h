// The client's one connection to the chat server: the socket, the login, the no-response timer and
// the reply parser; optionally inside TLS, with the server's certificate checked (trusted by the
// system, or trusted by the user on first use) and a client certificate presented. It holds the
// connection's state and no widget; the chat session drives it and shows what it reports, and
// tests drive it without a window.
#pragma once

#include "certificatetrust.h"
#include "replyparser.h"
#include "textcolour.h"

#include <QAbstractSocket>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QString>
#include <QTimer>

class QTcpSocket;

// TLS for a connection: off by default; a client certificate and its key when both are set.
struct TlsOptions {
    bool enabled = false;
    QSslCertificate clientCertificate;
    QSslKey clientKey;
};

class ChatConnection : public QObject {
    Q_OBJECT

public:
    // What the status bar tells: no socket; a socket whose login is not yet answered; answered.
    enum class State { Disconnected, Connecting, LoggedIn };
    Q_ENUM(State)

    // How a connection inside TLS failed; the chat session tells each in its own words.
    enum class TlsFailure {
        Unsupported,                // this system has no TLS
        ConnectFailed,              // no connection at all (refused, unreachable, timed out)
        NotTls,                     // the server did not answer in TLS (a plain port), or not in time
        ClientCertificateRequired,  // the server wants a client certificate and got none
        ClientCertificateRefused,   // the server did not accept the one presented
        ClosedBeforeAnswer,         // the server closed after TLS, before it answered the login
        HandshakeFailed,            // anything else that broke TLS
    };
    Q_ENUM(TlsFailure)

    // What one pass of the event loop handles at most of what the server sent, so that the window
    // answers between passes however fast a server sends: the rest is handled in the passes that
    // follow. The socket keeps at most READ_BUFFER_BYTES unread; beyond them TCP holds the server
    // back.
    static constexpr int MAX_RECORDS_PER_PASS = 100;
    static constexpr qint64 MAX_BYTES_PER_PASS = 16 * 1024;
    static constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;

    // The server must answer the login line within this time, and agree TLS within the other one;
    // the time the user takes to decide about a certificate does not count. The tests that must
    // see them run out use the library built with BRISKO_TEST_TIMING (brisko_net_test_timing).
#ifdef BRISKO_TEST_TIMING
    static constexpr int NO_RESPONSE_MILLISECONDS = 2000;
    static constexpr int HANDSHAKE_MILLISECONDS = 2000;
#else
    static constexpr int NO_RESPONSE_MILLISECONDS = 60000;
    static constexpr int HANDSHAKE_MILLISECONDS = 15000;
#endif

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
    // The TLS version and cipher of a connection that runs inside TLS (agreed, not only asked for):
    // "TLS 1.3, TLS_AES_256_GCM_SHA384"; empty when it does not.
    QString encryptionDescription() const;

    // Looks the host up without blocking and connects; once connected (inside TLS, once TLS is
    // agreed), logs in with the handle name and the colour code of colour. Does nothing while a
    // socket exists.
    void connectToServer(const QString& host, quint16 port, const QString& handle, const TextColour& colour,
                         const TlsOptions& tls = TlsOptions());
    // Half-closes and closes the socket; stops a pending login's wait. Nothing without a socket.
    void disconnectFromServer();
    // Sends "SEND text" in code page 932, or "RELD" for an empty text. The send bar has already
    // cut the text to 255 bytes. Nothing without a socket; a line sent before the login is lost.
    void sendChatText(const QString& text);
    // The user's answer to trustRequested(): trusted, the certificate is remembered for its host
    // and port and the connection goes on; not trusted, it is closed. Nothing when no answer is
    // awaited (the connection may have ended meanwhile).
    void answerTrust(bool trusted);

signals:
    void stateChanged(ChatConnection::State state);
    // A record line: the session appends Reply::logLine() to the log in its colour.
    void recordReceived(const Reply& record);
    // A pass that gave records has ended: the records between two of these came in one pass of the
    // event loop, and nothing else ran between them.
    void arrivalsHandled();
    // An error reply's message. Receivers may run a nested event loop (a message box).
    void errorReplyReceived(const QString& message);
    // The connection could not be started: the host name does not resolve, or the attempt failed
    // at once. errorNumber is the number the user sees in "エラーが発生しました (%d)".
    void connectFailed(int errorNumber);
    // No socket could be made at all.
    void socketCreationFailed();
    // The server did not answer the login in time; the connection is already closed.
    void noResponse();
    // The server's certificate is not trusted by the system and none is remembered for its host
    // and port: the connection waits for answerTrust().
    void trustRequested(const ServerCertificate& certificate);
    // The server's certificate is not the one remembered for its host and port; the connection is
    // already closed.
    void certificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint);
    // TLS could not be agreed or broke; the connection is already closed. detail is the TLS
    // library's own text, for the curious.
    void tlsFailed(ChatConnection::TlsFailure failure, const QString& detail);

private:
    // Where the connection is. A socket exists in every phase but Closed; state() is what the
    // status bar makes of the phase.
    enum class Phase {
        Closed,         // no socket
        Connecting,     // looking the host up, connecting, or agreeing TLS
        AwaitingTrust,  // the TLS handshake paused until the user answers trustRequested()
        LoginSent,      // the attempt has ended and the login line has gone (nowhere, if it failed)
        LoggedIn,       // the server has answered the login
    };

    // The attempt to connect has ended, made or not; inside TLS, once TLS is agreed. A plain
    // attempt that failed (refused, unreachable, timed out) is not told apart from one that was
    // made: the login line goes nowhere and the no-response wait tells the user.
    void onAttemptEnded();
    void onReadyRead();
    // The server has closed the connection. The no-response wait runs on; what it sent before is
    // still handled, pass by pass.
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    // The attempt failed: a host that does not resolve and a socket that cannot be made are told
    // at once, as is every failure inside TLS; other failures end the attempt as if it was made.
    void onAttemptFailed(QAbstractSocket::SocketError error);
    void onNoResponse();
    // TLS has been agreed: the certificate is checked against the one remembered, then the login.
    void onEncrypted();
    void onSslErrors(const QList<QSslError>& errors);
    void onHandshakeTimeout();
    // The certificate is trusted: the paused handshake goes on.
    void continueHandshake();

    QTcpSocket* makeSocket(const TlsOptions& tls);
    bool isAttemptUnderWay() const;
    bool isEncrypted() const;
    void sendLoginLine();
    // The no-response wait: from the login line until the server's first answer. The server's
    // close does not end it; the user's disconnect, a TLS failure and the answer do.
    void startLoginWait();
    void stopLoginWait();
    // The first data after the login line: the server has answered.
    void completeLogin();
    // One pass: reads what has arrived and shows it, at most MAX_RECORDS_PER_PASS records from
    // at most MAX_BYTES_PER_PASS bytes; when more is there, the next pass follows from the event loop.
    void handleArrivals();
    void sendLine(const QByteArray& line);
    // Closes the connection and reports a TLS failure, from the event loop (it shows a box).
    void failTls(TlsFailure failure, const QString& detail);
    // The same for a socket error, with the socket's own text as the detail.
    void failTlsOn(QAbstractSocket::SocketError error);
    TlsFailure classifyTlsError(QAbstractSocket::SocketError error, const QString& detail) const;
    void refuseChangedCertificate(const ServerCertificate& certificate, const QString& remembered);
    // Lets the socket go, which closes once what was written has gone and then deletes itself,
    // and ends in Closed. The no-response wait is not touched.
    void closeConnection();
    void setPhase(Phase phase);

    QTcpSocket* m_socket = nullptr;
    Phase m_phase = Phase::Closed;
    bool m_tls = false;  // the current (or last) connection asked for TLS
    bool m_clientCertificateGiven = false;
    QTimer m_noResponseTimer;
    QTimer m_handshakeTimer;
    QTimer m_nextPass;
    ReplyParser m_parser;
    QString m_host;
    quint16 m_port = 0;
    QString m_handle;
    TextColour m_colour;
};
