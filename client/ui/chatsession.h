// The user's chat session: the connection to the server, the connect dialog that starts it and the
// client certificate dialog whose files it presents inside TLS. It writes the records that arrive
// into the log (with their arrival time before them, when asked to), the history of a login with a
// line of its own below it, a line of its own when the connection is lost and when it is back, and
// tells each failure and error reply in its box over the window. It is no widget: the main window
// owns it, forwards the user's commands to it and shows its connection's state.
#pragma once

#include "chatconnection.h"

#include <QObject>
#include <QPointer>

class ClientCertificateDialog;
class ConnectDialog;
class LogDocument;
class QMessageBox;
class QSettings;
class QWidget;

class ChatSession : public QObject {
    Q_OBJECT

public:
    // A paste of a few lines goes without a question, as chat programs do.
    static constexpr int POSTS_WITHOUT_ASKING = 5;

    // Records are appended to log; the dialogs and boxes come up over window.
    ChatSession(LogDocument* log, QWidget* window, QObject* parent = nullptr);
    // The connection closes without a word to the server as it goes.
    ~ChatSession() override;

    ChatConnection* connection() const;
    ConnectDialog* connectDialog() const;

    // Whether the records that arrive from now on show their arrival time ("HH:MM ") before them;
    // lines already in the log stay as they are. Off at first.
    bool showsTimes() const;
    void setShowsTimes(bool shown);

    // The dialogs' values that are kept between runs.
    void readSettings(QSettings& settings);
    void writeSettings(QSettings& settings) const;

public slots:
    // The connect command: while not connected (nor connecting again by itself), the connect
    // dialog, then the connection from its values. Boxes for a failure to start. Returns whether
    // the dialog came up (and has closed, confirmed or not).
    bool connectToServer();
    // The disconnect command.
    void disconnectFromServer();
    // The client certificate command: the dialog that chooses the certificate and key presented
    // inside TLS.
    void chooseClientCertificate();
    // Text from the send bar, a line or several (empty asks for new lines). Returns whether it
    // was taken (sent, or its posts wait for their turn): the field is emptied then. Not taken
    // while not logged in, nor when the user chooses not to send after being told that some of
    // its characters cannot be sent, or asked about a text that goes out as more than
    // POSTS_WITHOUT_ASKING posts.
    bool sendChatText(const QString& text);

private:
    void showRecord(const Reply& record);
    // The lines said before this login, in their colours, and below them the line that marks
    // where they end.
    void showHistory(const QList<Reply>& records);
    bool askSendingUnmappable(const QStringList& characters);
    bool askSendingPosts(const QString& text, qsizetype posts);
    // One error box at a time: replies that come while it is up are counted into it.
    void showErrorReply(const QString& message);
    void runErrorBox();
    QString errorBoxText() const;
    void showConnectFailed(int errorNumber);
    void showConnectionRefused(const QString& host, quint16 port);
    void noteConnectionLost();
    void noteConnectionRestored();
    void showSocketCreationFailed();
    void showNoResponse();
    void askTrust(const ServerCertificate& certificate);
    void showCertificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint);
    void showTlsFailure(ChatConnection::TlsFailure failure, const QString& detail);

    LogDocument* m_log;
    QWidget* m_window;
    ChatConnection* m_connection;
    // Children of the window, so that they come up over it; deleted with the session, unless the
    // window has gone first and taken them with it.
    QPointer<ConnectDialog> m_connectDialog;
    QPointer<ClientCertificateDialog> m_clientCertificateDialog;
    bool m_showsTimes = false;
    // The error box: asked for (it comes up from the event loop), then up; its first message and
    // the count of those after it.
    bool m_errorBoxAskedFor = false;
    QPointer<QMessageBox> m_errorBox;
    QString m_errorMessage;
    int m_errorsBehind = 0;
};
