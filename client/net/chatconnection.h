// The client's one connection to the chat server: the socket, the login, the no-response timer and
// the reply parser; optionally inside TLS, with the server's certificate checked (trusted by the
// system, or trusted by the user on first use) and a client certificate presented. While logged in
// it keeps the seat (a reload line when it has sent nothing for a while), and after a loss the
// user did not ask for it connects again by itself, waiting longer after each failed attempt. At
// each login it asks for what was said before and for who is logged in (chatd 1.0.1 and later
// answer; an older server's refusal of those questions is no error). It holds the connection's
// state and no widget; the chat session drives it and shows what it reports, and tests drive it
// without a window.
#pragma once

#include "certificatetrust.h"
#include "postqueue.h"
#include "replyparser.h"
#include "seenrecords.h"
#include "textcolour.h"

#include <QAbstractSocket>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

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
    // What the status bar tells: no connection; one whose login is not yet answered; answered;
    // lost, and being made again by itself (waiting for the next attempt, or in one).
    enum class State { Disconnected, Connecting, LoggedIn, Reconnecting };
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
    // the time the user takes to decide about a certificate does not count. A logged-in client
    // that has sent nothing for KEEP_ALIVE_MILLISECONDS sends a reload line, well inside the
    // server's 300-second idle time-out. After a loss the first attempt comes after
    // FIRST_RECONNECT_MILLISECONDS, and each failed one doubles the wait up to the longest. The
    // tests that must see them run out use the library built with BRISKO_TEST_TIMING
    // (brisko_net_test_timing), whose keep-alive is well inside the fast test server's idle time.
#ifdef BRISKO_TEST_TIMING
    static constexpr int NO_RESPONSE_MILLISECONDS = 2000;
    static constexpr int HANDSHAKE_MILLISECONDS = 2000;
    static constexpr int KEEP_ALIVE_MILLISECONDS = 2000;
    static constexpr int FIRST_RECONNECT_MILLISECONDS = 100;
    static constexpr int LONGEST_RECONNECT_MILLISECONDS = 1600;
#else
    static constexpr int NO_RESPONSE_MILLISECONDS = 60000;
    static constexpr int HANDSHAKE_MILLISECONDS = 15000;
    static constexpr int KEEP_ALIVE_MILLISECONDS = 120000;
    static constexpr int FIRST_RECONNECT_MILLISECONDS = 1000;
    static constexpr int LONGEST_RECONNECT_MILLISECONDS = 60000;
#endif

    explicit ChatConnection(QObject* parent = nullptr);
    // An open connection is closed without a word to the server.
    ~ChatConnection() override;

    State state() const;
    // Whether a socket exists (connecting, waiting for the login's answer, or logged in).
    bool hasSocket() const;
    // The handle name of the current (or last) login, as given (keptHandleName() is what the
    // server makes of it).
    QString handle() const;
    // Whether a record's sender is this client's own login, as the server keeps the name (its
    // first 30 bytes up to the first white space; cut at a character boundary, or by an older
    // server inside a character).
    bool isOwnName(const QString& name) const;
    // The TLS version and cipher of a connection that runs inside TLS (agreed, not only asked for):
    // "TLS 1.3, TLS_AES_256_GCM_SHA384"; empty when it does not.
    QString encryptionDescription() const;

    // Looks the host up without blocking and connects; once connected (inside TLS, once TLS is
    // agreed), logs in with the handle name and the colour code of colour. These values are kept
    // for connecting again after a loss. Does nothing unless Disconnected.
    void connectToServer(const QString& host, quint16 port, const QString& handle, const TextColour& colour,
                         const TlsOptions& tls = TlsOptions());
    // Half-closes and closes the socket; stops a pending login's wait and any attempts to connect
    // again, and drops the posts that still wait for their turn. Nothing when Disconnected.
    void disconnectFromServer();
    // Sends text as "SEND" lines in code page 932, one post for each of postsOf(text, handle())
    // (every line of it, a long one cut into several), at the pace of PostQueue; "RELD" for an
    // empty text. Nothing unless logged in. Posts still waiting when the connection is lost go
    // after the next login to the same host and port.
    void sendChatText(const QString& text);
    // The user's answer to trustRequested(): trusted, the certificate is remembered for its host
    // and port and the connection is made again; not trusted, nothing more is done. Nothing when
    // no answer is awaited (the user may have disconnected meanwhile).
    void answerTrust(bool trusted);

    // A history question that meets a busy board is asked again, up to this many times in all for
    // a connection.
    static constexpr int HISTORY_QUESTIONS = 3;

signals:
    void stateChanged(ChatConnection::State state);
    // A record line: the session appends Reply::logLine() to the log in its colour.
    void recordReceived(const Reply& record);
    // A pass that gave replies has ended: the records between two of these came in one pass of the
    // event loop, and nothing else ran between them.
    void arrivalsHandled();
    // What was said before this login, oldest first, as far as it was not shown before (after a
    // connection made again, the lines from before the loss are not given twice); never empty.
    void historyReceived(const QList<Reply>& records);
    // Who is logged in now, the user too: after each login, and after each notice of a login,
    // logout or time-out.
    void rosterReceived(const QList<Member>& members);
    // The server does not tell who is logged in (an older chatd): it refused the question with the
    // bad-command reply. No error: nothing is shown for it.
    void rosterNotOffered();
    // An error reply's message, given out as it arrives, in order with the records. Receivers run
    // no nested event loop here (a box comes up from the event loop).
    void errorReplyReceived(const QString& message);
    // The connection could not be started: the host name does not resolve, or the attempt failed
    // at once. errorNumber is the number the user sees in "エラーが発生しました (%d)".
    void connectFailed(int errorNumber);
    // No socket could be made at all.
    void socketCreationFailed();
    // Nothing listens on the server's port (a plain connection; inside TLS, tlsFailed tells it).
    void connectionRefused(const QString& host, quint16 port);
    // The server did not answer the login in time; the connection is already closed.
    void noResponse();
    // The server's certificate is not trusted by the system and none is remembered for its host
    // and port. The attempt has ended (a server does not wait for a person to decide); what to do
    // next waits for answerTrust().
    void trustRequested(const ServerCertificate& certificate);
    // The server's certificate is not the one remembered for its host and port; the connection is
    // already closed.
    void certificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint);
    // TLS could not be agreed or broke; the connection is already closed. detail is the TLS
    // library's own text, for the curious.
    void tlsFailed(ChatConnection::TlsFailure failure, const QString& detail);
    // A logged-in connection ended without the user asking (the server stopped or timed the client
    // out, the connection broke): the state is Reconnecting. Not after a server that refused the
    // login.
    void connectionLost();
    // A connection lost has been made again and the server has taken the login.
    void connectionRestored();

private:
    // Where the connection is. A socket exists while connecting, after the login line and logged
    // in; state() is what the status bar makes of the phase.
    enum class Phase {
        Closed,              // nothing
        Connecting,          // looking the host up, connecting, or agreeing TLS
        AwaitingTrust,       // the TLS attempt has ended on a certificate; the user is asked about it
        LoginSent,           // the attempt has ended and the login line has gone (nowhere, if it failed)
        LoggedIn,            // the server has answered the login
        WaitingToReconnect,  // lost; the next attempt comes when the reconnect timer fires
    };

    // The attempt to connect has ended, made or not; inside TLS, once TLS is agreed. A plain
    // attempt that failed otherwise than refused (unreachable, timed out) is not told apart from
    // one that was made: the login line goes nowhere and the no-response wait tells the user.
    void onAttemptEnded();
    void onReadyRead();
    // The server has closed the connection. The no-response wait runs on; what it sent before is
    // still handled, pass by pass.
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    // The attempt failed: a host that does not resolve, a socket that cannot be made and a refused
    // connection are told at once, as is every failure inside TLS; other failures end the attempt
    // as if it was made.
    void onAttemptFailed(QAbstractSocket::SocketError error);
    void onNoResponse();
    // TLS has been agreed: the certificate is checked against the one remembered, then the login.
    void onEncrypted();
    void onSslErrors(const QList<QSslError>& errors);
    void onHandshakeTimeout();
    void onKeepAlive();

    // Opens a socket to the kept host and port and starts the attempt.
    void openSocket();
    // A socket for the kept TLS options, its signals connected.
    QTcpSocket* makeSocket();
    // Whether the connection presents a client certificate in its TLS handshake.
    bool givesClientCertificate() const;
    bool isAttemptUnderWay() const;
    bool isEncrypted() const;
    void sendLoginLine();
    // The no-response wait: from the login line until the server's first answer. The server's
    // close does not end it; the user's disconnect, a TLS failure and the answer do.
    void startLoginWait();
    void stopLoginWait();
    // The first data after the login line: the server has answered.
    void completeLogin();
    // Whether the server has taken the login: it answered with a delivery block, not an error reply.
    bool isSeated() const;
    // One pass: reads what has arrived and gives it out, at most MAX_RECORDS_PER_PASS replies from
    // at most MAX_BYTES_PER_PASS bytes; when more is there, the next pass follows from the event
    // loop. Once the server has closed and everything is out, the connection ends.
    void handleArrivals();
    void endAfterServerClose();
    void handleReply(const Reply& reply);
    // The questions of the newer commands. A roster question is not asked again while one is
    // unanswered: its answer is written after every notice that has come before it.
    void askForHistory();
    void askForRoster();
    // A history or roster reply, or the bad-command reply that an older server gives in its place,
    // answers the oldest question of its kind outstanding.
    void takeAnswer(Reply::Kind kind);
    bool isOutstanding(Reply::Kind kind) const;
    void sendLine(const QByteArray& line);
    // An attempt that did not lead to a login. After a loss, one worth retrying is tried again
    // later without a word; else the attempts stop and tell runs from the event loop (it shows a
    // box).
    void endAttempt(bool worthRetrying, std::function<void()> tell);
    // The logged-in connection has ended without the user asking: connect again after a while.
    void loseConnection();
    void waitToReconnect();
    // One post's SEND line, now that its turn has come.
    void sendPost(const QString& post);
    // Closes the connection and reports a TLS failure, as endAttempt does.
    void failTls(TlsFailure failure, const QString& detail);
    // The same for a socket error, with the socket's own text as the detail.
    void failTlsOn(QAbstractSocket::SocketError error);
    TlsFailure classifyTlsError(QAbstractSocket::SocketError error, const QString& detail) const;
    void refuseChangedCertificate(const ServerCertificate& certificate, const QString& remembered);
    // Lets the socket go, which closes once what was written has gone and then deletes itself,
    // and ends in the phase next. The no-response wait is not touched.
    void closeConnection(Phase next = Phase::Closed);
    void setPhase(Phase phase);

    QTcpSocket* m_socket = nullptr;
    Phase m_phase = Phase::Closed;
    bool m_loginRefused = false;  // the server answered the login with an error reply
    bool m_reconnecting = false;  // the attempt is one after a loss: retried, not told
    QTimer m_noResponseTimer;
    QTimer m_handshakeTimer;
    QTimer m_keepAliveTimer;
    QTimer m_reconnectTimer;
    int m_reconnectWait = FIRST_RECONNECT_MILLISECONDS;
    PostQueue m_posts;
    QTimer m_nextPass;
    bool m_serverClosed = false;  // the server has closed: the connection ends once all is shown
    ReplyParser m_parser;
    // The questions of this connection not yet answered, in the order they were sent (each by the
    // kind of its reply: HistoryEnd or Roster).
    std::deque<Reply::Kind> m_questions;
    int m_historyQuestions = 0;
    bool m_historyGiven = false;   // a history reply has come on this connection
    bool m_rosterRefused = false;  // the server does not know the roster question
    QList<Reply> m_history;        // the records of the history reply being read
    SeenRecords m_seen;
    // The server that last answered a login: the one that m_seen and the waiting posts are of.
    QString m_answeringHost;
    quint16 m_answeringPort = 0;
    // The values of the connection, kept for making it again.
    QString m_host;
    quint16 m_port = 0;
    QString m_handle;
    TextColour m_colour;
    TlsOptions m_tlsOptions;  // also whether the current (or last) connection asked for TLS
    // The certificate the user is asked about while AwaitingTrust.
    ServerCertificate m_certificateInQuestion;
};
