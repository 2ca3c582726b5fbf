// The modal dialog "接続": host, port, handle name and text colour for a connection. It collects
// and checks; it talks to no network. The chat view keeps one for its whole life, so the values
// confirmed (or typed before a cancel) are offered again at the next showing.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class ConnectDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int HANDLE_MAX_BYTES = 50;  // code page 932 bytes
    static constexpr int PORT_MIN = 0;
    static constexpr int PORT_MAX = 65535;

    explicit ConnectDialog(QWidget* parent = nullptr);

    // The values: what the fields showed when they were last taken in (OK, or an edit of the host
    // or handle field), or what the program set. exec() fills the fields from them.
    QString host() const;
    void setHost(const QString& host);
    int port() const;
    void setPort(int port);
    QString handle() const;
    void setHandle(const QString& handle);
    QColor colour() const;
    void setColour(const QColor& colour);

private:
    // The implementation's own members go here.
};
