// The program's main window, made afresh for every test the way the program makes it, shown and
// active, with empty settings. Helpers reach its parts the way a user sees them: menu items by
// their text, panes by their place, the send field, and a connection through the connect dialog
// to a scripted loopback server.
#pragma once

#include "chatconnection.h"
#include "chatsession.h"
#include "chatview.h"
#include "connectdialog.h"
#include "logdocument.h"
#include "loopback_peer.h"
#include "mainwindow.h"
#include "modal_answer.h"
#include "program.h"
#include "qt_text.h"
#include "sendbar.h"
#include "shown_lines.h"
#include "singlelineedit.h"
#include "wire_text.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

// The item of window's menus with this text (mnemonic included), or null.
inline QAction* menuItemOf(const QMainWindow& window, const QString& text)
{
    for (QAction* top : window.menuBar()->actions()) {
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

// Chooses the item as a user does; an item that is not there is a failure, not a quiet no-op.
inline void chooseMenuItem(const QMainWindow& window, const QString& text)
{
    QAction* action = menuItemOf(window, text);
    ASSERT_NE(nullptr, action) << text.toStdString();
    action->trigger();
}

// Fills the connect dialog in with 127.0.0.1, port and handle, and ends it with the named button
// ("ok" or "cancel"); the dialog's colour stays as it is.
inline void fillInConnectDialog(ConnectDialog* dialog, int port, const QString& handle,
                                const QString& button = QStringLiteral("ok"))
{
    dialog->findChild<QLineEdit*>(QStringLiteral("host"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QLineEdit*>(QStringLiteral("port"))->setText(QString::number(port));
    dialog->findChild<QLineEdit*>(QStringLiteral("handle"))->setText(handle);
    dialog->findChild<QPushButton*>(button)->click();
}

struct MainWindowTest : ::testing::Test {
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        Program::setIdentity();
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override { window.reset(); }

    QAction* menuItem(const QString& text) const { return menuItemOf(*window, text); }
    void choose(const QString& item) const { chooseMenuItem(*window, item); }

    QLabel* pane(const char* name) const { return window->findChild<QLabel*>(QLatin1String(name)); }
    QString connectionPane() const { return pane("connectionPane")->text(); }
    QString prompt() const { return window->findChild<QLabel*>(QStringLiteral("prompt"))->text(); }
    SendBar* sendBar() const { return window->findChild<SendBar*>(); }
    SingleLineEdit* field() const { return sendBar()->field(); }
    QPushButton* sendButton() const { return window->findChild<QPushButton*>(QStringLiteral("sendButton")); }
    ChatView* log() const { return window->chatView(); }
    std::vector<ShownLine> logLines() const { return shownLinesOf(*log()->document()); }

    // A key pressed where the focus is, as the user presses it. Offscreen no window manager gives
    // the window its activation back when a dialog has closed: this does.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        if (!QApplication::activeWindow()) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), key, modifiers);
    }

    // Chooses "サーバーに接続する(&C)" and fills the connect dialog with the peer's address and
    // handle; the dialog's colour stays as it is.
    void connectTo(const LoopbackPeer& peer, const QString& handle)
    {
        ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) { fillInConnectDialog(dialog, peer.Port(), handle); });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_EQ(1, fillIn.count());
    }

    // Connects and logs in: the peer takes the login line and answers it as the server does; returns
    // once the questions that follow a login have arrived (unanswered).
    void logIn(LoopbackPeer& peer, const QString& handle = QStringLiteral("guest1"))
    {
        ASSERT_NO_FATAL_FAILURE(connectTo(peer, handle));
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(peer.WaitLineEnd());
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, LoopbackPeer::WAIT_MS));
        ASSERT_TRUE(peer.WaitContains(LOGIN_QUESTIONS));
    }
};
