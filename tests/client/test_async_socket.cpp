// CAsyncSocket against a loopback peer: the order of its notifications, the end of an attempt,
// the close after the last data, and a socket deleted inside its own notification.
#include "framework.h"
#include "loopback_peer.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records its notifications; OnReceive reads `chunk` bytes per notification (0: reads nothing).
class RecordingSocket : public CAsyncSocket {
public:
    // Record writes through this pointer without a check, so it is set before any notification can
    // come. The list belongs to the test and outlives a socket that deletes itself.
    std::vector<std::string>* events = nullptr;
    std::string* data = nullptr;
    // At most 1024, the size of the buffer in OnReceive.
    int chunk = 1024;
    std::string deleteSelfOn;  // name of the notification in which the socket deletes itself

protected:
    void OnConnect(int nErrorCode) override { Record("connect", nErrorCode); }
    void OnSend(int nErrorCode) override { Record("send", nErrorCode); }
    void OnClose(int nErrorCode) override { Record("close", nErrorCode); }
    void OnReceive(int nErrorCode) override
    {
        if (chunk > 0) {
            char buffer[1024];
            const int got = Receive(buffer, chunk);
            if (got > 0)
                data->append(buffer, size_t(got));
        }
        // Comes last because Record may delete this socket: after it no member may be touched.
        Record("receive", nErrorCode);
    }

private:
    void Record(const char* name, int error)
    {
        // The std::string makes this compare characters, not pointers.
        if (name != std::string("receive"))
            events->push_back(std::string(name) + " " + std::to_string(error));
        else if (events->empty() || events->back() != "receive")
            events->push_back("receive");  // runs of receive notifications count as one
        // The entry is already in the test's list by now. Deleting here needs a socket made with
        // new.
        if (deleteSelfOn == name)
            delete this;
    }
};

// Lets notifications that should not come have their chance to arrive.
void Settle()
{
    // An absence gives no condition to wait for, so the event loop runs for a fixed time.
    QTest::qWait(50);
}

struct SocketTest : ::testing::Test {
    LoopbackPeer peer;
    std::vector<std::string> events;
    std::string data;

    // Returns once two entries are recorded, so that a test starts from a known list. The caller
    // owns the socket and deletes it.
    RecordingSocket* MakeConnected(const char* host = "127.0.0.1")
    {
        auto* socket = new RecordingSocket;
        socket->events = &events;
        socket->data = &data;
        EXPECT_TRUE(socket->Create());
        // The attempt may succeed at once or go on in the background; FALSE is accepted only with
        // WSAEWOULDBLOCK, which stands for the second.
        if (!socket->Connect(host, UINT(peer.Port()))) {
            EXPECT_EQ(WSAEWOULDBLOCK, CAsyncSocket::GetLastError());
        }
        EXPECT_TRUE(peer.Accept());
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, LoopbackPeer::WAIT_MS));
        return socket;
    }
};

TEST_F(SocketTest, ConnectIsToldOnceThenSendAndDataFlowsBothWays)
{
    RecordingSocket* socket = MakeConnected("localhost");
    EXPECT_EQ((std::vector<std::string>{"connect 0", "send 0"}), events);

    EXPECT_EQ(5, socket->Send("hello", 5));
    EXPECT_TRUE(peer.WaitReceived("hello"));
    ASSERT_TRUE(peer.Send("abc"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return data == "abc"; }, LoopbackPeer::WAIT_MS));
    EXPECT_EQ((std::vector<std::string>{"connect 0", "send 0", "receive"}), events);

    // Ends sending only: the peer's recv then gives 0, which is what WaitClientClosed waits for.
    EXPECT_TRUE(socket->ShutDown(CAsyncSocket::sends));
    EXPECT_TRUE(peer.WaitClientClosed());
    delete socket;
}

TEST_F(SocketTest, CloseComesOnceAfterAllDataWasReceived)
{
    RecordingSocket* socket = MakeConnected();
    // Ten bytes in threes take at least four reads (3 + 3 + 3 + 1), which Record folds into one
    // "receive". A close told before the last read would leave data short.
    socket->chunk = 3;  // several notifications for one piece
    ASSERT_TRUE(peer.Send("0123456789"));
    peer.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.back() == "close 0"; }, LoopbackPeer::WAIT_MS));
    Settle();
    EXPECT_EQ("0123456789", data);
    EXPECT_EQ((std::vector<std::string>{"connect 0", "send 0", "receive", "close 0"}), events);
    delete socket;
}

TEST_F(SocketTest, ReadNotificationWaitsForReceiveInsteadOfRepeating)
{
    RecordingSocket* socket = MakeConnected();
    socket->chunk = 0;
    ASSERT_TRUE(peer.Send("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 3; }, LoopbackPeer::WAIT_MS));
    // The list must be empty here: while "receive" is its last entry, Record would swallow a
    // repeated one and the check below could not see it.
    events.clear();
    Settle();
    EXPECT_TRUE(events.empty());  // the unread byte does not call the handler again

    char byte;
    EXPECT_EQ(1, socket->Receive(&byte, 1));
    // The second read finds nothing and says so with WSAEWOULDBLOCK. The byte sent next must bring
    // a new notification.
    EXPECT_EQ(SOCKET_ERROR, socket->Receive(&byte, 1));
    EXPECT_EQ(WSAEWOULDBLOCK, CAsyncSocket::GetLastError());
    ASSERT_TRUE(peer.Send("y"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() == 1; }, LoopbackPeer::WAIT_MS));
    delete socket;
}

TEST_F(SocketTest, SocketMayDeleteItselfInItsNotifications)
{
    for (const char* notification : {"connect", "send", "receive", "close"}) {
        SCOPED_TRACE(notification);
        events.clear();
        data.clear();
        auto* socket = new RecordingSocket;
        socket->events = &events;
        socket->data = &data;
        socket->deleteSelfOn = notification;
        ASSERT_TRUE(socket->Create());
        socket->Connect("127.0.0.1", UINT(peer.Port()));
        ASSERT_TRUE(peer.Accept());
        peer.Send("data");  // may find the client gone already
        peer.CloseClient();
        // rfind at position 0 tests for a prefix, so "connect" matches "connect 0" while "receive"
        // matches without a number.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty() && events.back().rfind(notification, 0) == 0; },
                                    LoopbackPeer::WAIT_MS));
        Settle();
        EXPECT_EQ(0u, events.back().rfind(notification, 0)) << "a deleted socket was notified again";
    }
}

TEST(AsyncSocket, FailedAttemptsReportTheirErrors)
{
    // A port that was free a moment ago: nobody listens there.
    int freePort;
    {
        // The destructor closes the listener at the end of this block, so the port is free again
        // when the attempt is made.
        LoopbackPeer unused;
        freePort = unused.Port();
    }
    std::vector<std::string> events;
    std::string data;
    // Lives on the stack, so deleteSelfOn must stay unset.
    RecordingSocket socket;
    socket.events = &events;
    socket.data = &data;
    ASSERT_TRUE(socket.Create());
    // A refusal may show in Connect itself or later as OnConnect; both are accepted, with the same
    // error number. In the later case the list may hold nothing else, so no send or close follows
    // a failed connect.
    if (socket.Connect("127.0.0.1", UINT(freePort))) {
        ADD_FAILURE() << "connected to a closed port";
    } else if (CAsyncSocket::GetLastError() == WSAEWOULDBLOCK) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, LoopbackPeer::WAIT_MS));
        Settle();
        EXPECT_EQ((std::vector<std::string>{"connect " + std::to_string(ECONNREFUSED)}), events);
    } else {
        EXPECT_EQ(ECONNREFUSED, CAsyncSocket::GetLastError());
    }

    // Gets no events or data pointer: this attempt has to fail within the call, before anything is
    // notified.
    RecordingSocket unnamed;
    ASSERT_TRUE(unnamed.Create());
    EXPECT_FALSE(unnamed.Connect("", 12345));
    EXPECT_EQ(WSAHOST_NOT_FOUND, CAsyncSocket::GetLastError());
}

}  // namespace
