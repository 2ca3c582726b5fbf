// A chat session with a real connection to the scripted loopback server, its log shown in a chat
// view; its connect dialog and its message boxes are answered as a user would answer them.
#pragma once

#include "chatconnection.h"
#include "chatsession.h"
#include "chatview.h"
#include "connectdialog.h"
#include "logdocument.h"
#include "loopback_peer.h"
#include "modal_answer.h"
#include "shown_lines.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <functional>
#include <memory>
#include <vector>

struct ChatSessionTest : ::testing::Test {
    LoopbackPeer peer;
    LogDocument log;
    std::unique_ptr<ChatView> view = std::make_unique<ChatView>();
    // The view is the window its dialogs and boxes come up over.
    std::unique_ptr<ChatSession> session = std::make_unique<ChatSession>(&log, view.get());
    BoxRecorder boxes;

    ChatSessionTest() { view->setDocument(log.textDocument()); }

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

    ChatConnection* connection() const { return session->connection(); }
    std::vector<ShownLine> logLines() const { return shownLinesOf(*view->document()); }

    void chooseConnect(const QString& host = QStringLiteral("127.0.0.1"))
    {
        session->connectDialog()->setHost(host);
        session->connectDialog()->setHandle(QStringLiteral("guest1"));
        session->connectDialog()->setColour(Qt::red);
        session->connectToServer();
    }

    // Connects through the dialog and answers the login with an empty delivery block; returns once
    // the questions that follow a login have arrived (unanswered).
    void logIn()
    {
        chooseConnect();
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(waitFor([this] { return connection()->state() == ChatConnection::State::LoggedIn; }));
        ASSERT_TRUE(peer.WaitContains(LOGIN_QUESTIONS));
    }
};
