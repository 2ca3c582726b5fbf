// Lines that would make a reader take them for someone else's: a lone CR that starts a second
// line in a client, control characters that a terminal client runs, names that read as the
// sender of the server's notices, colour numbers that are no colour, a name cut inside a
// character. All against chatd_fast.
#include <string>
#include <vector>

#include "chatd_test_base.h"

namespace {

// Every record on the board ends at its one line end, and holds no control character but TAB.
TEST_F(ChatdTest, ARecordHoldsNoLoneCrAndNoControlCharacter)
{
    start();
    auto reader = connect();
    reader->login("000000000", "reader");
    auto sender = connect();
    sender->login("255000000", "sender");
    reader->read_until(END_LINE, FAST_TICK_DEADLINE);  // the sender's login notice

    const std::string forged_notice =
        std::string("000000255\t") + NOTICE_SENDER + "\t太郎がログアウトしました";
    struct Case {
        std::string text;  // as it follows "SEND " on the line
        std::string record_text;
    } cases[] = {
        {"じゃあまた\r" + forged_notice + "\r\n", "じゃあまた"},
        {"a\r\r\n", "a"},
        {"\x1b[31mred\x1b[0m\r\n", "?[31mred?[0m"},
        {"bell\x07 back\x08 del\x7f\r\n", "bell? back? del?"},
        {"tab\tkept 表示\r\n", "tab\tkept 表示"},
    };
    std::vector<std::string> records;
    for (const Case &c : cases) {
        records.push_back(record("255000000", "sender", c.record_text));
        sender->send(std::string(SEND_COMMAND) + c.text);
        EXPECT_EQ(sender->read_until(END_LINE), block(records.back())) << printable(c.text);
    }
    Transcript heard = read_transcript(reader->read_until(records.back() + END_LINE,
                                                          FAST_TICK_DEADLINE));
    EXPECT_EQ(heard.fault, "");
    EXPECT_EQ(heard.records, records);
}

// The notices' sender is the server's alone: a login under a name that reads as it, with a
// control character, or with a colour number outside 0 to 255 is refused like an empty name, and
// nothing is posted.
TEST_F(ChatdTest, NamesThatPassForTheServerAndColoursThatAreNoneAreRefused)
{
    start();
    auto client = connect();
    std::string board_before = board_file();
    const std::string refused[] = {
        std::string("000000000 ") + NOTICE_SENDER,
        "000000000 メッセージ　",    // a trailing ideographic blank
        "000000000 メッセ－ジ",      // dashes for the long vowel mark
        "000000000 メッセ‐ジ",
        "000000000 メッセ―ジ",
        "000000000 メッセ一ジ",      // the kanji one
        "000000000 ﾒｯｾｰｼﾞ",          // half-width katakana
        "000000000 \x1b[2J",         // control characters
        "000000000 bell\x07",
        "000000000 back\x08",
        "000000000 del\x7f",
        "-01000000 guest",            // colour numbers that are no colour
        "999000000 guest",
        "000256000 guest",
        "000000-10 guest",
    };
    for (const std::string &tail : refused) {
        client->send(std::string(LOGIN_COMMAND) + tail + "\r\n");
        EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY)
            << printable(tail);
    }
    client->send("SEND はなこがログアウトしました\r\n");
    EXPECT_EQ(client->read_exactly(NOT_LOGGED_IN_REPLY_LENGTH), NOT_LOGGED_IN_REPLY);
    EXPECT_EQ(board_file(), board_before);

    // A name that only begins with it is another name.
    std::string longer = std::string(NOTICE_SENDER) + "2";
    EXPECT_EQ(client->login("000000000", longer), block(""));
    client->send("SEND x\r\n");
    EXPECT_EQ(client->read_until(END_LINE), block(record("000000000", longer, "x")));
}

// The server keeps 30 bytes of a name: a double-byte character that would straddle the cut goes
// whole, so that its lead byte cannot join the notice's が into another character.
TEST_F(ChatdTest, TheThirtyByteCutOfANameKeepsItsCharactersWhole)
{
    start();
    auto observer = connect();
    observer->login("000000000", "observer");
    const std::string name_29(29, 'n');
    auto client = connect();
    EXPECT_EQ(client->login("255000000", name_29 + "あいう"), block(""));
    EXPECT_EQ(observer->read_until(END_LINE, FAST_TICK_DEADLINE),
              block(notice("255000000", name_29, LOGIN_NOTICE_FORMAT)));
    client->send("SEND x\r\n");
    EXPECT_EQ(client->read_until(END_LINE), block(record("255000000", name_29, "x")));
}

}  // namespace
