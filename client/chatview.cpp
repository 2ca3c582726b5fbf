#include "chatview.h"

#include "chatconnection.h"
#include "connectdialog.h"

// Placeholder until the view is written.

ChatView::ChatView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
}

ChatView::~ChatView() = default;

ChatConnection* ChatView::connection() const
{
    return nullptr;
}

ConnectDialog* ChatView::connectDialog() const
{
    return nullptr;
}

void ChatView::appendLog(const QString&, const QColor&) {}

void ChatView::connectToServer() {}

void ChatView::disconnectFromServer() {}

void ChatView::sendChatText(const QString&) {}
