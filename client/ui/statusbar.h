// The main window's status bar and its panes, left to right: the message pane ("ﾚﾃﾞｨ", or the
// prompt of the highlighted menu item), the connection pane, the encryption pane ("暗号化" while
// the connection runs inside TLS), and the lock panes "ｶﾅ", "CAP", "NUM" and "SCRL", each showing
// its text only while that lock is on.
#pragma once

#include "chatconnection.h"

#include <QStatusBar>

class LockKeyIndicators;
class QLabel;

class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    // The message pane: a menu item's prompt (an item without one leaves the pane blank), or the
    // idle text once no menu is open.
    void showPrompt(const QString& prompt);
    void showIdleMessage();
    // The message pane: a notice of the program's own, until a menu's prompt takes its place.
    void showNotice(const QString& notice);

public slots:
    // The connection pane: "未接続", "接続中...", "接続" or "再接続中...". Until the first state
    // it reads "未接続   ", the text its width is taken from (or from "再接続中...", if wider).
    void showConnectionState(ChatConnection::State state);
    // The encryption pane: "暗号化" with the TLS version and cipher as its tool tip while
    // description is not empty; blank otherwise.
    void showEncryption(const QString& description);

private:
    // A pane as wide as the widest of sizingTexts in the bar's font; it starts out showing text.
    QLabel* addPermanentPane(const QStringList& sizingTexts, const QString& text, const char* name);
    void showLockKeys();

    QLabel* m_messagePane;
    QLabel* m_connectionPane;
    QLabel* m_encryptionPane;
    QList<QLabel*> m_lockPanes;
    LockKeyIndicators* m_lockKeys;
};
