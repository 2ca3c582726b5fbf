#include "chatview.h"

#include "chatconnection.h"
#include "application.h"
#include "connectdialog.h"
#include "messagebox.h"
#include "protocol.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The caption of every box the chat view shows for the connection.
const QString ERROR_CAPTION = QStringLiteral("エラー");

}  // namespace

ChatView::ChatView(QWidget* parent)
    : QTextEdit(parent), m_connection(new ChatConnection(this)), m_connectDialog(new ConnectDialog(this))
{
    // The log is for reading: its lines come from the server only. Its text can be selected
    // with the mouse and with Shift and the arrow keys, and copied.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAccessibleName(QStringLiteral("チャットのログ"));
    setAccessibleDescription(QStringLiteral("届いた行。送った人の名前、コロン、本文が、その人の色で並びます"));
    useWhitePage();
    followTheEnd();

    connect(m_connection, &ChatConnection::recordReceived, this,
            [this](const Reply& record) { appendLog(record.logLine(), record.colour); });
    connect(m_connection, &ChatConnection::errorReplyReceived, this, &ChatView::showErrorReply);
    connect(m_connection, &ChatConnection::connectFailed, this, &ChatView::showConnectFailed);
    connect(m_connection, &ChatConnection::socketCreationFailed, this,
            &ChatView::showSocketCreationFailed);
    connect(m_connection, &ChatConnection::noResponse, this, &ChatView::showNoResponse);
}

// The connection, a child, closes without a word to the server as it goes.
ChatView::~ChatView() = default;

ChatConnection* ChatView::connection() const
{
    return m_connection;
}

ConnectDialog* ChatView::connectDialog() const
{
    return m_connectDialog;
}

// The senders chose their colours for a white page, and the saved RTF shows them on one: the log
// keeps it on a dark desktop too, where the default black text would all but vanish. The rest of
// the window follows the desktop.
void ChatView::useWhitePage()
{
    QPalette page = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        page.setColor(group, QPalette::Base, Qt::white);
        page.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(page);
}

// Each change of the log's height comes as a new range of the scroll bar: while the reader is at
// the end, the view goes to the new end. A reader who has scrolled back is not moved (a selection
// stays too); scrolled to the end again, they follow again.
void ChatView::followTheEnd()
{
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followsEnd = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followsEnd)
            bar->setValue(maximum);
    });
}

void ChatView::appendLog(const QString& text, const QColor& colour)
{
    QTextDocument* log = document();
    // Nothing the server wrote can be undone; switching undo off also drops any history there was.
    const bool undoEnabled = log->isUndoRedoEnabled();
    log->setUndoRedoEnabled(false);

    QTextCursor cursor(log);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format = cursor.charFormat();
    format.setForeground(colour);
    // One edit, so that the view lays the new line out once.
    cursor.beginEditBlock();
    cursor.insertText(text, format);
    cursor.insertBlock();
    cursor.endEditBlock();

    log->setUndoRedoEnabled(undoEnabled);
    // The log never counts as a change to the document.
    log->setModified(false);
}

void ChatView::connectToServer()
{
    if (m_connection->hasSocket())
        return;
    // Host, handle name and colour are offered as last confirmed; the port always as the default.
    m_connectDialog->setPort(DEFAULT_PORT);
    if (m_connectDialog->exec() != QDialog::Accepted)
        return;
    m_connection->connectToServer(m_connectDialog->host(), quint16(m_connectDialog->port()),
                                  m_connectDialog->handle(), m_connectDialog->colour());
}

void ChatView::disconnectFromServer()
{
    m_connection->disconnectFromServer();
}

void ChatView::sendChatText(const QString& text)
{
    m_connection->sendChatText(text);
}

void ChatView::showErrorReply(const QString& message)
{
    showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION, message);
}

void ChatView::showConnectFailed(int errorNumber)
{
    showMessageBox(this, QMessageBox::NoIcon, ERROR_CAPTION,
                   QStringLiteral("エラーが発生しました (%1)").arg(errorNumber));
}

void ChatView::showSocketCreationFailed()
{
    // A box that belongs to the program rather than to the view carries its name.
    showMessageBox(window(), QMessageBox::Warning, Application::name(),
                   QStringLiteral("Socketの作成に失敗しました"));
}

void ChatView::showNoResponse()
{
    showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION,
                   QStringLiteral("応答がありませんでした。サーバーかポート番号が間違っている可能性があります"));
}
