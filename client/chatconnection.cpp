#include "chatconnection.h"

// Placeholder until the connection is written.

ChatConnection::ChatConnection(QObject* parent) : QObject(parent) {}

ChatConnection::~ChatConnection() = default;

ChatConnection::State ChatConnection::state() const
{
    return State::Disconnected;
}

bool ChatConnection::hasSocket() const
{
    return false;
}

QString ChatConnection::handle() const
{
    return QString();
}

bool ChatConnection::isOwnName(const QString&) const
{
    return false;
}

void ChatConnection::connectToServer(const QString&, quint16, const QString&, const QColor&) {}

void ChatConnection::disconnectFromServer() {}

void ChatConnection::sendChatText(const QString&) {}
