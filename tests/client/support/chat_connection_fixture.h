// A chat connection against the scripted loopback server, with every signal it gives recorded.
#pragma once

#include "chatconnection.h"
#include "loopback_peer.h"
#include "qt_text.h"
#include "shown_lines.h"
#include "wire_text.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

using State = ChatConnection::State;

// A colour as the connection takes it.
inline TextColour textColour(const QColor& colour)
{
    // QColor gives each channel as 0 to 255; its alpha is dropped.
    return TextColour{colour.red(), colour.green(), colour.blue()};
}

// State is nested in a global class, so GoogleTest looks for this in the global namespace. Any
// value that is not one of the first three prints as Reconnecting, so a new state needs its own
// branch.
inline void PrintTo(State state, std::ostream* os)
{
    *os << (state == State::Disconnected ? "Disconnected"
            : state == State::Connecting ? "Connecting"
            : state == State::LoggedIn   ? "LoggedIn"
                                         : "Reconnecting");
}

// GoogleTest builds a new fixture for every test, so the lists and counters start empty. The peer
// is declared before the connection and so is destroyed after it. Each list keeps the order of its
// own signal, but nothing records the order between different signals.
struct ChatConnectionTest : ::testing::Test {
    LoopbackPeer peer;
    ChatConnection connection;

    std::vector<State> states;
    std::vector<ShownLine> records;
    // One entry for each history reply, so an empty history still counts as one.
    std::vector<std::vector<ShownLine>> histories;
    std::vector<std::vector<QString>> rosters;  // the names of each roster
    int rosterRefusals = 0;
    std::vector<QString> errorReplies;
    std::vector<int> connectFailures;
    std::vector<std::pair<QString, quint16>> refusals;
    int socketCreationFailures = 0;
    int losses = 0;
    int restorations = 0;
    int noResponses = 0;
    // Holds the answer at the latest noResponse signal, and means something only once noResponses
    // is above 0.
    bool socketDuringNoResponse = false;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a port to connect to.
        ASSERT_NE(0, peer.Port());
        // Without a context object Qt calls these lambdas directly, in the thread that emits. An
        // entry is therefore there before the emitting code goes on.
        QObject::connect(&connection, &ChatConnection::stateChanged, [this](State state) {
            states.push_back(state);
        });
        QObject::connect(&connection, &ChatConnection::recordReceived, [this](const Reply& record) {
            records.push_back({record.logLine(), rgbOf(record.colour)});
        });
        // The entry is added before the loop, so that a history without records is stored too.
        QObject::connect(&connection, &ChatConnection::historyReceived, [this](const QList<Reply>& history) {
            histories.emplace_back();
            for (const Reply& record : history)
                histories.back().push_back({record.logLine(), rgbOf(record.colour)});
        });
        // Only the names are kept; a test that cares about member colours has to connect its own
        // slot.
        QObject::connect(&connection, &ChatConnection::rosterReceived, [this](const QList<Member>& members) {
            rosters.emplace_back();
            for (const Member& member : members)
                rosters.back().push_back(member.name);
        });
        QObject::connect(&connection, &ChatConnection::rosterNotOffered, [this] { ++rosterRefusals; });
        QObject::connect(&connection, &ChatConnection::errorReplyReceived, [this](const QString& message) {
            errorReplies.push_back(message);
        });
        QObject::connect(&connection, &ChatConnection::connectFailed, [this](int errorNumber) {
            connectFailures.push_back(errorNumber);
        });
        QObject::connect(&connection, &ChatConnection::socketCreationFailed, [this] {
            ++socketCreationFailures;
        });
        QObject::connect(&connection, &ChatConnection::connectionRefused, [this](const QString& host, quint16 port) {
            refusals.emplace_back(host, port);
        });
        QObject::connect(&connection, &ChatConnection::connectionLost, [this] { ++losses; });
        QObject::connect(&connection, &ChatConnection::connectionRestored, [this] { ++restorations; });
        // The socket is looked at while the signal is being given, as a later look would not tell
        // what a receiver finds at that moment.
        QObject::connect(&connection, &ChatConnection::noResponse, [this] {
            ++noResponses;
            socketDuringNoResponse = connection.hasSocket();
        });
    }

    // Connects to the peer as handle in colour and waits until the login line has arrived there.
    void connectAs(const QString& handle, const QColor& colour)
    {
        // The server address is always the local loopback, at the port the peer reports.
        connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(peer.Port()), handle, textColour(colour));
        // A failed ASSERT leaves only this function, not the test. Callers that must stop wrap the
        // call in ASSERT_NO_FATAL_FAILURE, as logIn does.
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(peer.WaitLineEnd());
    }

    // Connects and answers the login with an empty delivery block, as the server does; returns
    // once the questions that follow a login have arrived (unanswered).
    void logIn(const QString& handle = QStringLiteral("guest1"), const QColor& colour = Qt::red)
    {
        // Without the wrapper a failed connect would go on to send a login answer to a peer that
        // has accepted nobody.
        ASSERT_NO_FATAL_FAILURE(connectAs(handle, colour));
        // The block holds no records, so the login answer itself adds nothing to the records list.
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        // The answer has to be read by the connection first, so the state is waited for and not
        // just checked.
        ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
        // A test that needs a history or roster sends that reply itself after this. Signals given
        // during the login are already in the lists and counters, so a test that counts from here
        // has to allow for them.
        ASSERT_TRUE(peer.WaitContains(LOGIN_QUESTIONS));
    }
};
