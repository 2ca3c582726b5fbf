#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "lines.h"
#include "protocol.h"
#include "text_checks.h"

namespace {

// Thirty bytes is the longest name a login keeps, so this name gives the longest notices and
// leaves the least room for text in a record.
const std::string NAME_30(30, 'n');
const std::string NAME_20(20, 'm');

TEST(WireLiterals, ByteCountsAreThoseOfCodePage932)
{
    struct Case {
        const char *literal;
        std::size_t length;
    } cases[] = {
        {BAD_COMMAND_REPLY, 33},      {NOT_LOGGED_IN_REPLY, 31}, {ALREADY_LOGGED_IN_REPLY, 31},
        {BUSY_REPLY, 53},             {SERVER_STOPPED_REPLY, 29}, {MAX_CONNECTIONS_REPLY, 51},
        {NOTICE_SENDER, 10},          {OK_LINE, 4},              {END_LINE, 5},
        {HISTORY_LINE, 6},            {MEMBERS_LINE, 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::strlen(c.literal), c.length) << c.literal;

    // メッセージ, byte by byte.
    EXPECT_EQ(std::string(NOTICE_SENDER), "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57");
    for (const char *reply : {BAD_COMMAND_REPLY, NOT_LOGGED_IN_REPLY, ALREADY_LOGGED_IN_REPLY,
                              BUSY_REPLY, SERVER_STOPPED_REPLY, MAX_CONNECTIONS_REPLY}) {
        std::string text(reply);
        EXPECT_EQ(text.substr(0, 5), "ERR\r\n");
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
}

TEST(Notices, LongestWithA30ByteName)
{
    // The expected length is 9 colour digits, a tab, the 10-byte sender, a tab and the 30-byte
    // name, 51 bytes in all, plus the tail. The login tail has nine two-byte characters and CR LF,
    // 20 bytes, which gives 71.
    struct Case {
        const char *format;
        int length;
        std::string expected_tail;
    } cases[] = {
        {LOGIN_NOTICE_FORMAT, 71, "がログインしました\r\n"},
        {LOGOUT_NOTICE_FORMAT, 73, "がログアウトしました\r\n"},
        {TIMEOUT_NOTICE_FORMAT, 93, "はタイムアウトのためログアウトされました\r\n"},
    };
    for (const Case &c : cases) {
        char record[BOARD_TEXT_SIZE];
        // Blue is 7 so that the zero padding shows: the colour must come out as 255000007.
        int length = compose_notice(record, c.format, 255, 0, 7, NAME_30.c_str());
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(std::string(record),
                  "255000007\t" + std::string(NOTICE_SENDER) + "\t" + NAME_30 + c.expected_tail);
    }
}

// The roster reply is composed in a buffer of MEMBERS_REPLY_MAX bytes: the longest member line
// must fit MEMBER_LINE_MAX.
TEST(MemberLine, LongestWithA30ByteName)
{
    char line[MEMBER_LINE_MAX + 1];
    EXPECT_EQ(compose_member_line(line, 255, 0, 7, NAME_30.c_str()), MEMBER_LINE_MAX);
    EXPECT_EQ(std::string(line), "255000007\t" + NAME_30 + "\r\n");
    EXPECT_EQ(compose_member_line(line, 0, 0, 255, "花子"), 16);
}

TEST(LoginLine, FormatsTheClientsLine)
{
    char line[80];
    // The count leaves out the terminating zero: 5 bytes of command and blank, 9 digits, a blank,
    // 6 of name and 2 of line end make 23. A buffer therefore needs 24 bytes.
    EXPECT_EQ(format_login_line(line, sizeof line, 255, 0, 16, "guest1"), 23);
    EXPECT_STREQ(line, "LGIN 255000016 guest1\r\n");
    EXPECT_EQ(format_login_line(line, 23, 255, 0, 16, "guest1"), -1);  // no room for the zero
}

TEST(SendLine, FormatsTheClientsLine)
{
    char line[80];
    EXPECT_EQ(format_send_line(line, sizeof line, "a  b"), 11);
    EXPECT_STREQ(line, "SEND a  b\r\n");
    EXPECT_EQ(format_send_line(line, 11, "a  b"), -1);  // no room for the zero
}

TEST(LoginLine, ScansTheTailAsTheServerDoes)
{
    struct Case {
        std::string tail;
        int red, green, blue;
        std::string name;
    } cases[] = {
        {"255000000 guest1\r\n", 255, 0, 0, "guest1"},
        {"255000000guest1\r\n", 255, 0, 0, "guest1"},       // name straight after the digits
        {"1 2 3 guest\r\n", 1, 2, 3, "guest"},              // components with blanks
        {"999300256 big\r\n", 999, 300, 256, "big"},        // the range is not checked
        {"000000000 \t  spaced rest of line\r\n", 0, 0, 0, "spaced"},
        {"000000000 " + NAME_30 + "X\r\n", 0, 0, 0, NAME_30},  // 31 bytes: the first 30 count
        {"000000000 名前\r\n", 0, 0, 0, "名前"},
        {"255000000\r\n", 255, 0, 0, ""},                   // no name
        {"255000000 \r\n", 255, 0, 0, ""},
        {"", -1, -1, -1, ""},                               // nothing converted
        {"abc name\r\n", -1, -1, -1, ""},                   // a scan that fails early
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        // No colour can be -1, so a value still at -1 after the call shows that the scan left it
        // alone.
        int red = -1, green = -1, blue = -1;
        char name[HANDLE_NAME_FIELD_SIZE];
        // Filled with non-zero bytes so that an empty name counts only if the scan itself writes
        // the terminating zero, even when no name was found.
        std::memset(name, 'x', sizeof name);
        scan_login_tail(c.tail.c_str(), &red, &green, &blue, name);
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(green, c.green);
        EXPECT_EQ(blue, c.blue);
        EXPECT_EQ(std::string(name), c.name);
    }
}

TEST(SendRecord, KeepsTheLineEndOrCutsTo255Bytes)
{
    struct Case {
        std::string name;
        std::string text;  // as it follows "SEND " on the line
        std::string expected_text;
    } cases[] = {
        {"guest", "hello\r\n", "hello\r\n"},
        {"guest", "\r\n", "\r\n"},                            // empty text
        {"guest", " a b\tc \r\n", " a b\tc \r\n"},            // blanks and TABs kept
        {"guest", "lf only\n", "lf only\n"},                  // the line end it arrived with
        {"guest", "no line end", "no line end\r\n"},          // a last line, or a split one
        // A text ends at its first CR: a lone CR never reaches a client, which would start a
        // second line there, one that could read as a notice.
        {"guest", "cr\r", "cr\r\n"},
        {"guest", "じゃあまた\r000000000\tメッセージ\t太郎がログアウトしました\r\n", "じゃあまた\r\n"},
        {"guest", "a\r\r\n", "a\r\n"},
        {"guest", "a\rb\n", "a\r\n"},
        // Control characters other than TAB are replaced, one byte for one; TAB stays.
        {"guest", "\x1b[2Jbell\x07" "back\x08" "del\x7f\tend\r\n", "?[2Jbell?back?del?\tend\r\n"},
        {"guest", "表\x1b能\r\n", "表?能\r\n"},             // trail bytes 0x5C are no control
        {NAME_20, std::string(222, 't') + "\r\n", std::string(222, 't') + "\r\n"},
        {NAME_20, std::string(223, 't') + "\r\n", std::string(222, 't') + "\r\n"},
        {NAME_30, std::string(300, 't') + "\r\n", std::string(212, 't') + "\r\n"},
        {NAME_30, std::string(300, 't'), std::string(212, 't') + "\r\n"},
        {NAME_20, std::string(250, 't') + "\rx\r\n", std::string(222, 't') + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " / " + c.text);
        char record[BOARD_TEXT_SIZE];
        int length = compose_send_record(record, 1, 20, 255, c.name.c_str(), c.text.c_str());
        std::string expected = "001020255\t" + c.name + "\t" + c.expected_text;
        EXPECT_EQ(std::string(record), expected);
        EXPECT_EQ(length, static_cast<int>(expected.size()));
        EXPECT_LE(length, RECORD_LINE_MAX);
    }
}

TEST(RecordLine, ParsesFieldsBoundedWithTheWholeText)
{
    // The field count is 5 once the second tab is there, even with empty text, 4 with a name but
    // no second tab, 3 with the colour alone and 0 when no colour is found. Overlong fields are
    // cut, the name to 49 bytes and the text to 255, and the rest of a long name does not spill
    // into the text.
    struct Case {
        std::string line;
        int fields;
        int red, green, blue;
        std::string name;
        std::string text;
    } cases[] = {
        {"255000000\tguest1\thello world\r\n", 5, 255, 0, 0, "guest1", "hello world"},
        {"001002003\tguest1\t  two  blanks\tand tab \r\n", 5, 1, 2, 3, "guest1",
         "  two  blanks\tand tab "},
        {"001002003\tguest1\t\r\n", 5, 1, 2, 3, "guest1", ""},
        {"001002003\tguest1\tlf only\n", 5, 1, 2, 3, "guest1", "lf only"},
        {"001002003\tguest1\tno line end", 5, 1, 2, 3, "guest1", "no line end"},
        {"000128255\tメッセージ\tguest1がログインしました\r\n", 5, 0, 128, 255, "メッセージ",
         "guest1がログインしました"},
        {"001002003\t" + std::string(60, 'n') + "\ttext\r\n", 5, 1, 2, 3, std::string(49, 'n'),
         "text"},
        {"001002003\tn\t" + std::string(400, 't') + "\r\n", 5, 1, 2, 3, "n",
         std::string(255, 't')},
        {"001002003\tname only\r\n", 4, 1, 2, 3, "name only", ""},
        {"001002003", 3, 1, 2, 3, "", ""},
        {"OK\r\n", 0, 0, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        RecordFields fields;
        // The fields start as garbage, so the zeros and empty strings expected for a line such as
        // OK show that the parser clears what it does not find.
        std::memset(&fields, 'x', sizeof fields);
        EXPECT_EQ(parse_record_line(c.line.c_str(), &fields), c.fields);
        EXPECT_EQ(fields.red, c.red);
        EXPECT_EQ(fields.green, c.green);
        EXPECT_EQ(fields.blue, c.blue);
        EXPECT_EQ(std::string(fields.name), c.name);
        EXPECT_EQ(std::string(fields.text), c.text);
    }
}

TEST(RecordLine, ReadsBackWhatTheServerComposes)
{
    char record[BOARD_TEXT_SIZE];
    // In code page 932 the second byte of 表, 能 and ソ is 0x5C, the backslash, so code that treats
    // that byte as an escape would damage them. The blanks around the text must survive too; only
    // the line end is removed.
    compose_send_record(record, 12, 34, 56, "表示", " 能力 ソ \r\n");
    RecordFields fields;
    ASSERT_EQ(parse_record_line(record, &fields), 5);
    EXPECT_EQ(fields.red, 12);
    EXPECT_EQ(fields.green, 34);
    EXPECT_EQ(fields.blue, 56);
    EXPECT_STREQ(fields.name, "表示");
    EXPECT_STREQ(fields.text, " 能力 ソ ");
}

// Every name that a reader could take for the sender of the server's notices, and some that are
// only near it.
TEST(HandleName, NamesThatReadAsTheNoticeSender)
{
    struct Case {
        std::string name;
        bool reads_as_notice_sender;
    } cases[] = {
        {"メッセージ", true},
        {"メッセージ　", true},          // ideographic blank
        {"　メッセ　ージ", true},
        {"メッセ ージ", true},
        {"メッセ－ジ", true},            // full-width hyphen-minus
        {"メッセ‐ジ", true},            // hyphen
        {"メッセ―ジ", true},            // horizontal bar
        {"メッセ一ジ", true},            // the kanji one
        {"メッセ～ジ", true},
        {"メッセ─ジ", true},            // box drawing
        {"メッセ-ジ", true},
        {"メッセーージ", true},          // a run of long vowel marks
        {"ﾒｯｾｰｼﾞ", true},               // half-width katakana
        {"ﾒｯｾｰｼ゛", true},
        {"メッセーシ゛", true},
        {"めっせーじ", true},            // hiragana
        {"メツセージ", true},            // large ツ for the small one
        {"メッセーヅ", true},            // ヅ looks like ジ
        {"メシセージ", true},
        {"メッセージ2", false},
        {"メッセージメッセージ", false},
        {"メッセ", false},
        {"メッセージャ", false},
        {"メセージ", false},
        {"ﾒｯｾｰｼ", false},
        {"メッセーチ", false},
        {"guest", false},
        {"", false},
        {"\x82", false},                  // a lone lead byte
    };
    for (const Case &c : cases)
        EXPECT_EQ(reads_as_notice_sender(c.name.c_str()), c.reads_as_notice_sender) << c.name;
}

TEST(HandleName, ControlCharactersAreFound)
{
    struct Case {
        std::string text;
        bool holds_one;
    } cases[] = {
        {"guest", false}, {"名前", false},     {"表ソ能", false},  // trail bytes 0x5C
        {"a\x1b", true},  {"\x07" "bell", true}, {"b\x08s", true}, {"del\x7f", true},
        {"\x01", true},   {"\x1f", true},     {"tab\tok", false}, {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(holds_control_character(c.text.c_str()), c.holds_one)
            << testing::PrintToString(c.text);
}

// The 30 bytes that the server keeps of a name end between two characters.
TEST(HandleName, ACutKeepsCharactersWhole)
{
    struct Case {
        std::string bytes;
        std::size_t length;
        std::size_t whole;
    } cases[] = {
        {std::string(29, 'n') + "あ", 30, 29},  // the lead byte of あ alone would be cut off
        {std::string(28, 'n') + "あ", 30, 30},
        {"名前名前名前名前名前名前名前名前", 30, 30},
        {"x名前名前名前名前名前名前名前名前", 30, 29},
        {"ﾒｯｾｰｼﾞ", 6, 6},                       // half-width katakana are one byte each
        {"ab\x82", 3, 2},                       // a lead byte at the end
        {"", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(whole_characters_length(c.bytes.c_str(), c.length), c.whole) << c.bytes;
}

}  // namespace
