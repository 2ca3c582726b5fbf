// The records seen from a server, and the history of a new login joined onto them: every line of
// the board shown once, whatever the connection it came on.
#include "seenrecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record by its text alone (all from one sender, in one colour); "me+" and "me-" stand for the
// user's own login and logout notices, which are the same bytes at every login.
Reply record(const std::string& text)
{
    Reply reply;
    reply.name = QStringLiteral("b");
    reply.text = QString::fromStdString(text);
    reply.colour = TextColour{0, 0, 255};
    return reply;
}

QList<Reply> records(const std::vector<std::string>& texts)
{
    QList<Reply> list;
    for (const std::string& text : texts)
        list.append(record(text));
    return list;
}

std::vector<std::string> textsOf(const QList<Reply>& list)
{
    std::vector<std::string> texts;
    for (const Reply& reply : list)
        texts.push_back(reply.text.toStdString());
    return texts;
}

// The history of a first connection, the lines that came live on it, and the history of the
// connection made after it: what of that second history is shown.
TEST(SeenRecords, HistoryOfTheNextConnectionJoinsOntoWhatWasShown)
{
    const struct {
        const char* behaviour;
        std::vector<std::string> firstHistory, live, history;
        std::vector<std::string> unseen;
    } cases[] = {
        {"the first connection shows all of it", {}, {}, {"a", "b", "me+"}, {"a", "b", "me+"}},
        {"lines after the loss, and the login notices",
         {"a", "me+"}, {"b", "c"}, {"a", "me+", "b", "c", "d", "me-", "me+"}, {"d", "me-", "me+"}},
        {"the board's window begins later than what was seen",
         {"a", "b", "c"}, {"d"}, {"c", "d", "me-", "me+"}, {"me-", "me+"}},
        {"the board's window begins before what was seen",
         {}, {"c", "d"}, {"a", "b", "c", "d", "e"}, {"e"}},
        {"the user's own notices are the same bytes at every login: they come again",
         {"me+"}, {}, {"me+", "me-", "me+"}, {"me-", "me+"}},
        {"lines said twice in a row", {"a", "b", "a", "b"}, {}, {"a", "b", "a", "b", "x", "a", "b"}, {"x", "a", "b"}},
        {"nothing new at all", {"a"}, {"b"}, {"a", "b"}, {}},
        {"a board begun afresh joins nowhere: all of it", {"a"}, {"b"}, {"x", "y"}, {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SeenRecords seen;
        seen.startConnection();
        seen.takeUnseen(records(c.firstHistory));
        for (const std::string& text : c.live)
            seen.addLive(record(text));
        seen.startConnection();
        EXPECT_EQ(c.unseen, textsOf(seen.takeUnseen(records(c.history))));
    }
}

// A line delivered live before the history reply has come (a post between the login's answer and
// the question): the board had it after the history, and so it is kept.
TEST(SeenRecords, LiveLineBeforeTheHistoryIsKeptAfterIt)
{
    SeenRecords seen;
    seen.startConnection();
    seen.addLive(record("early"));
    EXPECT_EQ((std::vector<std::string>{"a", "me+"}), textsOf(seen.takeUnseen(records({"a", "me+"}))));
    seen.startConnection();
    EXPECT_EQ((std::vector<std::string>{"x"}), textsOf(seen.takeUnseen(records({"a", "me+", "early", "x"}))));
}

TEST(SeenRecords, KeepsWhatTheBoardHoldsAndForgetsOnClear)
{
    SeenRecords seen;
    seen.startConnection();
    std::vector<std::string> board;
    for (int i = 0; i < 30; ++i) {
        board.push_back("line " + std::to_string(i));
        seen.addLive(record(board.back()));
    }
    seen.startConnection();
    // The board's newest 20 have all been seen; a join on fewer would show some again.
    const std::vector<std::string> newest(board.end() - 20, board.end());
    EXPECT_TRUE(textsOf(seen.takeUnseen(records(newest))).empty());

    seen.clear();
    seen.startConnection();
    EXPECT_EQ(newest, textsOf(seen.takeUnseen(records(newest))));
}

}  // namespace
