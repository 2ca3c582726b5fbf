// The chat log: a read-only rich-text view that fills the main window. It drives the chat
// connection (connect dialog, connect, disconnect, send) and shows what the connection reports:
// record lines appended in their colours, and the message boxes of failures and error replies.
// While the reader is at the end of the log, new lines come into view; a reader who has scrolled
// back stays where they are. Its text can be selected and copied by mouse and keyboard.
#pragma once

#include "chatconnection.h"

#include <QColor>
#include <QTextEdit>

class ClientCertificateDialog;
class ConnectDialog;

class ChatView : public QTextEdit {
    Q_OBJECT

public:
    // The main window gives it the log document's QTextDocument with setDocument().
    explicit ChatView(QWidget* parent = nullptr);
    ~ChatView() override;

    ChatConnection* connection() const;
    ConnectDialog* connectDialog() const;
    ClientCertificateDialog* clientCertificateDialog() const;

    // Adds text as one line at the end of the log in colour. The line is not undoable and never
    // marks the document as changed; nothing takes the focus.
    void appendLog(const QString& text, const QColor& colour);

public slots:
    // The connect command: with no socket, the connect dialog (port preset to 12345), then the
    // connection from its values. Boxes for a failure to start.
    void connectToServer();
    // The disconnect command.
    void disconnectFromServer();
    // The client certificate command: the dialog that chooses the certificate and key presented
    // inside TLS.
    void chooseClientCertificate();
    // A line from the send bar (already cut to 255 bytes; empty asks for new lines).
    void sendChatText(const QString& text);

private:
    // A white page with black default text, whatever the desktop's palette.
    void useWhitePage();
    // Keeps the end of the log in view while the reader is there.
    void followTheEnd();

    void showErrorReply(const QString& message);
    void showConnectFailed(int errorNumber);
    void showSocketCreationFailed();
    void showNoResponse();
    void askTrust(const ServerCertificate& certificate);
    void showCertificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint);
    void showTlsFailure(ChatConnection::TlsFailure failure, const QString& detail);

    ChatConnection* m_connection;
    ConnectDialog* m_connectDialog;
    ClientCertificateDialog* m_clientCertificateDialog;
    bool m_followsEnd = true;  // the reader is at the end of the log
};
