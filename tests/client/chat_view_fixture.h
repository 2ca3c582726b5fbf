// A chat view with a real connection to the scripted loopback server; its connect dialog and its
// message boxes are answered as a user would answer them.
#pragma once

#include "chatconnection.h"
#include "chatview.h"
#include "connectdialog.h"
#include "loopback_peer.h"
#include "modal_answer.h"
#include "shown_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

struct ChatViewTest : ::testing::Test {
    LoopbackPeer peer;
    std::unique_ptr<ChatView> view = std::make_unique<ChatView>();
    BoxRecorder boxes;

    // The connect dialog: the port it offered, and the user's answer.
    int dialogRuns = 0;
    int portOffered = -1;
    bool confirm = true;
    std::function<void()> beforeConfirming;
    ModalAnswer<ConnectDialog> dialogAnswer{[this](ConnectDialog* dialog) {
        ++dialogRuns;
        portOffered = dialog->port();
        if (!confirm) {
            dialog->done(QDialog::Rejected);
            return;
        }
        dialog->setPort(peer.Port());
        if (beforeConfirming)
            beforeConfirming();
        dialog->done(QDialog::Accepted);
    }};

    ChatConnection* connection() const { return view->connection(); }
    std::vector<ShownLine> logLines() const { return shownLinesOf(*view->document()); }

    void chooseConnect(const QString& host = QStringLiteral("127.0.0.1"))
    {
        view->connectDialog()->setHost(host);
        view->connectDialog()->setHandle(QStringLiteral("guest1"));
        view->connectDialog()->setColour(Qt::red);
        view->connectToServer();
    }

    // Connects through the dialog and answers the login with an empty delivery block.
    void logIn()
    {
        chooseConnect();
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(waitFor([this] { return connection()->state() == ChatConnection::State::LoggedIn; }));
    }
};
