// The reply parser: the server's byte stream, in pieces of any length, turned into log lines and
// error messages.
#include "replyparser.h"

#include "qt_text.h"
#include "shown_lines.h"
#include "wire_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// QRgb values carry the alpha in the top byte. Shown compares the whole value, so an expected
// colour needs the FF in front, as in 0xFF2C0000 below.
constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

// What the parser gives, as the user sees it: a log line in its colour, or an error box's message.
struct Shown {
    // For a box the colour stays 0, so two boxes differ only by their message.
    QString text;
    QRgb colour = 0;
    bool box = false;

    // The box flag takes part too: a log line and an error box with the same text are not equal.
    bool operator==(const Shown& other) const
    {
        return text == other.text && colour == other.colour && box == other.box;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Shown& shown, std::ostream* os)
{
    *os << (shown.box ? "box \"" : "log \"") << shown.text.toStdString() << '"';
    // The mask drops the alpha and nothing pads the number, so BLUE prints as #ff. The stream goes
    // back to decimal because GoogleTest goes on writing to it.
    if (!shown.box)
        *os << " #" << std::hex << (shown.colour & 0xFFFFFF) << std::dec;
}

// The expected text is given as UTF-8, while the Japanese text in the streams goes through cp932()
// first. A mismatch therefore points at the decoding as well as at the parsing.
Shown logLine(const char* utf8, QRgb colour)
{
    return {QString::fromUtf8(utf8), colour, false};
}

Shown box(const char* utf8)
{
    return {QString::fromUtf8(utf8), 0, true};
}

// Appends each piece and takes every reply after each, as the connection does.
std::vector<Shown> feed(ReplyParser& parser, const std::vector<std::string>& pieces)
{
    // The parser belongs to the caller and is not cleared here, so a second call on the same
    // parser goes on in the middle of a line or reply. PendingBytesAndClear relies on that.
    std::vector<Shown> shown;
    for (const std::string& piece : pieces) {
        // The length is passed along, so a NUL inside a piece reaches the parser and does not end
        // the array early.
        parser.append(QByteArray(piece.data(), qsizetype(piece.size())));
        // One piece can complete several replies, so the parser is emptied before the next piece
        // goes in. With a single take, the later replies would be missing from the result or come
        // too late.
        while (std::optional<Reply> reply = parser.takeNext()) {
            // Every kind but Error is taken for a log line. Streams with HIST or MEMB replies
            // belong in described() below, which keeps the kinds apart.
            if (reply->kind == Reply::Kind::Error)
                shown.push_back({reply->message, 0, true});
            else
                shown.push_back({reply->logLine(), rgbOf(reply->colour), false});
        }
    }
    return shown;
}

// Two delivery blocks, notices, a reduced colour, malformed lines, an error reply and text with
// blanks: split anywhere, it gives the same replies.
std::string mixedStream()
{
    // A colour code is nine digits, three for each channel: 255000000 is red and 000000255 blue.
    // OKAY and ENDING stand where a block's first and last lines would, and show nothing
    // themselves.
    return "OK\r\n"
           "255000000\tguest1\thello  world \r\n" +
           cp932("000000255\tメッセージ\tblueがログインしました\r\n") +
           "END\r\n"
           "OK\r\n"
           "300000000\tguest1\tforty-four\r\n"
           "\r\n"                         // an empty line
           "\n"                           // an LF alone
           "000000255guest1\tno tab\r\n"  // no TAB after the colour code
           "000000255\t\tno name\r\n"
           "000000255\tguest1\t\r\n"      // an empty text
           "abc\tguest1\tno digits\r\n"
           "OKAY\r\n"                     // counts as OK
           "ENDING\r\n"                   // counts as END
           "END\r\n" +
           cp932("ERR\r\nコマンドが正しくありません\r\n") +
           "OK\r\n"
           "000000255\tblue\t" + cp932("表示　全角") + "\r\n"
           "END\r\n";
}

// Five entries for the whole stream: the empty lines, the lines without a TAB, name, text or
// digits, and the block lines leave no trace. A new line in mixedStream() that shows something
// needs its entry here, at the same place in the order.
const std::vector<Shown> MIXED_STREAM_SHOWN = {
    logLine("guest1 : hello  world ", RED),
    logLine("メッセージ : blueがログインしました", BLUE),
    logLine("guest1 : forty-four", 0xFF2C0000),  // 300 is 44 in the low 8 bits
    box("コマンドが正しくありません"),
    logLine("blue : 表示　全角", BLUE),
};

// n cuts give n + 1 pieces: {7, 40} gives bytes 0 to 6, 7 to 39, and 40 to the end. The cuts must
// ascend and lie within the stream. A smaller cut after a larger one would make the unsigned
// length wrap, and bytes would be given twice.
std::vector<std::string> split(const std::string& stream, const std::vector<size_t>& cuts)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t cut : cuts) {
        pieces.push_back(stream.substr(start, cut - start));
        start = cut;
    }
    pieces.push_back(stream.substr(start));
    return pieces;
}

TEST(ReplyParser, SplitsOfOneStreamGiveTheSameReplies)
{
    const std::string stream = mixedStream();
    // The first line is OK, so this is 2, and the cut at crlf + 1 puts the CR in one piece and the
    // LF in the next.
    const size_t crlf = stream.find("\r\n");
    const size_t insideJapanese = stream.find(cp932("メ")) + 1;  // between a lead and a trail byte
    // ERR with its CR LF is 5 bytes, so this cut falls exactly where the message line begins.
    const size_t afterErr = stream.find("ERR") + 5;               // between ERR and its message
    // Four bytes are two double-byte characters, so this cut splits the message but no character.
    const size_t insideMessage = afterErr + 4;
    // The empty list is the uncut stream, the reference case. The sixth splits the CR LF of ERR
    // and leaves the stream's last LF alone in a piece. In the seventh, the neighbours 40, 41 and
    // 150, 151 make pieces of one byte.
    const std::vector<std::vector<size_t>> splits = {
        {},
        {crlf + 1},
        {insideJapanese},
        {afterErr},
        {insideMessage},
        {afterErr - 1, afterErr, insideMessage, stream.size() - 1},
        {7, 40, 41, 100, 150, 151, 200},
    };
    for (const std::vector<size_t>& cuts : splits) {
        // The trace names the cuts of the failing round, as the expected replies are the same for
        // all of them.
        SCOPED_TRACE(::testing::PrintToString(cuts));
        ReplyParser parser;
        EXPECT_EQ(MIXED_STREAM_SHOWN, feed(parser, split(stream, cuts)));
        // The stream ends with a full line, so anything left here would be bytes the parser failed
        // to use up.
        EXPECT_EQ(0, parser.pendingBytes());
    }

    // Cuts at 1 to size - 1 make every piece one byte long, so each line end, character and reply
    // is split at every possible place.
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < stream.size(); ++i)
        everyByte.push_back(i);
    ReplyParser parser;
    EXPECT_EQ(MIXED_STREAM_SHOWN, feed(parser, split(stream, everyByte)));
}

TEST(ReplyParser, Behaviours)
{
    const std::string longName(60, 'n');
    const std::string longText(300, 't');
    // It has no LF of its own, so the cases below can choose in which piece the line ends.
    const std::string overlong(ReplyParser::MAX_LINE_BYTES + 100, 'x');
    const std::string after = "000000255\tb\tafter\r\n";
    // A record line whose content (all before its LF) is n bytes.
    const auto recordOfLength = [](size_t n) {
        // The prefix is 12 bytes and the CR counts as one more, so n = 100 gives 87 times t. n
        // must be at least 13, or the unsigned subtraction wraps.
        const std::string prefix = "000000255\tb\t";
        return prefix + std::string(n - prefix.size() - 1, 't') + "\r\n";
    };
    // The behaviour text is only the trace of a failing case; pieces go to feed() one by one, and
    // shown is everything that must come out, in order.
    struct Case {
        const char* behaviour;
        std::vector<std::string> pieces;
        std::vector<Shown> shown;
    };
    // Two cases worked out: in 300256-01 the channels are 300, 256 and -1, whose low 8 bits are
    // 44, 0 and 255, hence 0xFF2C00FF. The NUL case gives its length, 26, because a string built
    // from the bare literal would stop at the NUL. The rest of that piece is lost, but the CR LF
    // of the next one still ends the line.
    const Case cases[] = {
        {"a line split over two pieces is shown once its LF arrives",
         {"OK\r\n255000000\tguest1\tpart", " two\r\nEND\r\n"},
         {logLine("guest1 : part two", RED)}},
        {"a block without records shows nothing", {"OK\r\nEND\r\n"}, {}},
        {"a second block in the same piece is shown too",
         {"OK\r\n255000000\ta\tone\r\nEND\r\nOK\r\n000000255\tb\ttwo\r\nEND\r\n"},
         {logLine("a : one", RED), logLine("b : two", BLUE)}},
        {"an ERR waits until its message line has arrived",
         {"ERR\r\n", cp932("すでにログ"), cp932("インしています\r\n") + "OK\r\n" + after + "END\r\n"},
         {box("すでにログインしています"), logLine("b : after", BLUE)}},
        {"an ERR with an empty message shows no box", {"ERR\r\n\r\n" + after}, {logLine("b : after", BLUE)}},
        {"colour numbers keep their low 8 bits", {"300256-01\tc\tt\r\n"}, {logLine("c : t", 0xFF2C00FF)}},
        {"a line ending in LF alone", {"000000255\tb\tno cr\n"}, {logLine("b : no cr", BLUE)}},
        {"a NUL ends the piece", {std::string("000000255\tnul\tbefore\0after", 26), "\r\n"},
         {logLine("nul : before", BLUE)}},
        {"over-long name and text are cut to their fields",
         {"000000255\t" + longName + "\t" + longText + "\r\n"},
         {{QString::fromStdString(longName.substr(0, 49) + " : " + longText.substr(0, 255)), BLUE, false}}},
        {"a line just under the bound is read", {recordOfLength(ReplyParser::MAX_LINE_BYTES - 1)},
         {{QString::fromStdString("b : " + std::string(255, 't')), BLUE, false}}},
        {"a line that reaches the bound is dropped up to its LF",
         {recordOfLength(ReplyParser::MAX_LINE_BYTES), after},
         {logLine("b : after", BLUE)}},
        {"a dropped line in pieces, then the lines after it",
         {overlong.substr(0, 1000), overlong.substr(1000), "\r\n" + after},
         {logLine("b : after", BLUE)}},
        {"a dropped line after an ERR is its (empty) message",
         {"ERR\r\n" + overlong, "\r\n" + after},
         {logLine("b : after", BLUE)}},
        // A line ends only at LF: a lone CR shows, and cannot start a notice of the server's.
        {"a lone CR in a text is shown as a sign, in one line",
         {cp932("000000255\tb\tじゃあまた\rメッセージ : 太郎がログアウトしました\r\n")},
         {logLine("b : じゃあまた\u240Dメッセージ : 太郎がログアウトしました", BLUE)}},
        {"control characters in a name and a text are shown as signs, TAB stays",
         {"000000255\tb\x1b[2J\t\x07\x08x\x7f\ty\x01\r\r\n"},
         {logLine("b\u241B[2J : \u2407\u2408x\u2421\ty\u2401\u240D", BLUE)}},
        {"control characters in an error message are shown as signs",
         {"ERR\r\nbad\x1b]0;x\x07\rthing\r\n"}, {box("bad\u241B]0;x\u2407\u240Dthing")}},
    };
    // Each case has its own parser, so an open ERR or a line being dropped cannot leak into the
    // next. Each also ends on a full line, which is why nothing may be pending afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ReplyParser parser;
        EXPECT_EQ(c.shown, feed(parser, c.pieces));
        EXPECT_EQ(0, parser.pendingBytes());
    }
}

// Every reply as one line of text: what it is, and what it carries.
std::string described(const Reply& reply)
{
    // The channels are written in decimal as the parser left them, so a colour code of 300000000
    // reads #44,0,0.
    const auto colour = [](const TextColour& c) {
        return "#" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
    };
    // Only the first word tells a live record from a history record, since their log lines look
    // the same. An error is written without a colour.
    switch (reply.kind) {
    case Reply::Kind::Record:
        return "live " + reply.logLine().toStdString() + " " + colour(reply.colour);
    case Reply::Kind::HistoryRecord:
        return "history " + reply.logLine().toStdString() + " " + colour(reply.colour);
    case Reply::Kind::HistoryEnd:
        return "history end";
    // A roster without members is the bare word, so an empty roster can still be told from no
    // roster at all.
    case Reply::Kind::Roster: {
        std::string roster = "roster";
        for (const Member& member : reply.members)
            roster += " " + member.name.toStdString() + colour(member.colour);
        return roster;
    }
    case Reply::Kind::Error:
        // The message is the same text in both cases; the badCommand flag alone decides the
        // prefix.
        return (reply.badCommand ? "bad command " : "error ") + reply.message.toStdString();
    }
    // Reached only by a kind that the switch does not name; it would then show up as a question
    // mark in the comparison.
    return "?";
}

// Works like feed(), but keeps the kind of each reply. The parser again keeps its state between
// calls, which the test of clear() needs.
std::vector<std::string> described(ReplyParser& parser, const std::vector<std::string>& pieces)
{
    std::vector<std::string> replies;
    for (const std::string& piece : pieces) {
        parser.append(QByteArray(piece.data(), qsizetype(piece.size())));
        while (std::optional<Reply> reply = parser.takeNext())
            replies.push_back(described(*reply));
    }
    return replies;
}

// The two newer replies between delivery blocks, as chatd 1.0.1 writes them to a login, and the
// bad-command reply of an older chatd: split anywhere, they read the same.
TEST(ReplyParser, HistoryAndRosterRepliesAreToldFromDeliveryBlocksByTheirFirstLine)
{
    // The opening OK and END make an empty delivery block and give no reply. The OK after the
    // first history stands where its END would, so the record behind it is live, and the END that
    // follows closes only the delivery block.
    const std::string stream = "OK\r\nEND\r\n"
                               "HIST\r\n" +
                               cp932("000000255\tメッセージ\ttaroがログインしました\r\n") +
                               "000000255\ttaro\thello  there\r\n"
                               "OK\r\n000000255\ttaro\tnot history\r\nEND\r\n"  // never inside a reply; here, it ends it
                               "HIST\r\n000000255\ttaro\tsaid before\r\nEND\r\n"
                               "MEMB\r\n000000255\ttaro\r\n" + cp932("255000000\t花子\r\n") +
                               "300000000\tforty-four\r\n"
                               "000000255\t\r\n"  // no name: no member
                               "END\r\n"
                               "OK\r\n000000255\ttaro\tlive again\r\nEND\r\n" +
                               cp932("ERR\r\nコマンドが正しくありません\r\n") +
                               "MEMB\r\nEND\r\n";
    // The first "history end" comes from that OK line, the second from a real END. The nameless
    // member line leaves no gap in the roster, and the last entry is the reply without members.
    const std::vector<std::string> expected = {
        "history メッセージ : taroがログインしました #0,0,255",
        "history taro : hello  there #0,0,255",
        "history end",
        "live taro : not history #0,0,255",
        "history taro : said before #0,0,255",
        "history end",
        "roster taro#0,0,255 花子#255,0,0 forty-four#44,0,0",
        "live taro : live again #0,0,255",
        "bad command コマンドが正しくありません",
        "roster",
    };
    std::vector<std::string> everyByte;
    for (size_t i = 0; i < stream.size(); ++i)
        everyByte.push_back(stream.substr(i, 1));
    // The whole stream in one piece and then byte by byte must give the same list, each time from
    // a new parser.
    for (const std::vector<std::string>& pieces : {std::vector<std::string>{stream}, everyByte}) {
        ReplyParser parser;
        EXPECT_EQ(expected, described(parser, pieces));
        EXPECT_EQ(0, parser.pendingBytes());
    }
}

TEST(ReplyParser, HistoryAndRosterBehaviours)
{
    std::string manyMembers = "MEMB\r\n";
    // Five lines more than the bound, so the roster is right only if the surplus is dropped. The
    // expected text below repeats exactly MAX_MEMBERS members.
    for (int i = 0; i < ReplyParser::MAX_MEMBERS + 5; ++i)
        manyMembers += "000000255\tm\r\n";
    // HISTORY and MEMBER begin like command words but open nothing, unlike OKAY and ENDING, which
    // count as OK and END. In the bad-command case, a bare LF after the message, ERRX in place of
    // ERR, or one more character in the message is each enough to make it an ordinary error.
    const struct {
        const char* behaviour;
        std::vector<std::string> pieces;
        std::vector<std::string> replies;
    } cases[] = {
        {"the first line is the command word alone, also with a bare LF",
         {"HIST\n000000255\tb\tone\r\nEND\r\nHISTORY\r\nMEMBER\r\nMEMB\n000000255\tb\nEND\n"},
         {"history b : one #0,0,255", "history end", "roster b#0,0,255"}},
        {"a roster is given only at its end", {"MEMB\r\n000000255\tb\r\n", "END\r\n"}, {"roster b#0,0,255"}},
        {"an error reply ends a history left open",
         {"HIST\r\n000000255\tb\tone\r\n" + cp932("ERR\r\nビジー状態のため要求は受け付けられませんでした\r\n")},
         {"history b : one #0,0,255", "history end", "error ビジー状態のため要求は受け付けられませんでした"}},
        {"a second history reply ends the first", {"HIST\r\nHIST\r\nEND\r\n"}, {"history end", "history end"}},
        {"only the exact bad-command reply is one",
         {cp932("ERR\r\nコマンドが正しくありません\n") + cp932("ERRX\r\nコマンドが正しくありません\r\n") +
          cp932("ERR\r\nコマンドが正しくありません。\r\n")},
         {"error コマンドが正しくありません", "error コマンドが正しくありません", "error コマンドが正しくありません。"}},
        {"member lines beyond the bound are dropped", {manyMembers + "END\r\n"},
         {"roster" + [] {
              // Built by a lambda called on the spot, so the expected roster follows MAX_MEMBERS
              // if that changes.
              std::string members;
              for (int i = 0; i < ReplyParser::MAX_MEMBERS; ++i)
                  members += " m#0,0,255";
              return members;
          }()}},
        {"a record line outside any reply is live, as before", {"000000255\tb\tloose\r\n"},
         {"live b : loose #0,0,255"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ReplyParser parser;
        EXPECT_EQ(c.replies, described(parser, c.pieces));
    }
}

TEST(ReplyParser, ClearForgetsAReplyLeftOpen)
{
    ReplyParser parser;
    // Nothing comes out yet, because a roster is given only at its END; the member read so far is
    // held in the parser.
    EXPECT_TRUE(described(parser, {"MEMB\r\n000000255\tb\r\n"}).empty());
    parser.clear();
    // If clear() left the roster open, the record would not come out live and the END would give a
    // roster.
    EXPECT_EQ(std::vector<std::string>{"live b : after #0,0,255"}, described(parser, {"000000255\tb\tafter\r\nEND\r\n"}));
}

TEST(ReplyParser, LineWithoutEndIsBoundedAndTheStreamGoesOn)
{
    ReplyParser parser;
    // 1024 pieces of 1024 bytes make 1 MiB without a single LF.
    const QByteArray noLineFeed(1024, 'x');
    for (int piece = 0; piece < 1024; ++piece) {
        parser.append(noLineFeed);
        ASSERT_FALSE(parser.takeNext());
        // Checked after every piece, so the bound holds all the way and not just at the end. The
        // fatal form stops at the first failure, where EXPECT could report 1024 of them.
        ASSERT_LT(parser.pendingBytes(), ReplyParser::MAX_LINE_BYTES);
    }
    // The CR LF ends the line that was being dropped, and the record after it must come through
    // whole.
    EXPECT_EQ((std::vector<Shown>{logLine("b : after", BLUE)}),
              feed(parser, {"\r\n000000255\tb\tafter\r\n"}));
}

TEST(ReplyParser, PendingBytesAndClear)
{
    ReplyParser parser;
    EXPECT_TRUE(feed(parser, {"OK\r\n255000000\tguest1\tcut off"}).empty());
    // The OK line is used up. The rest is 9 digits, a TAB, the 6 bytes of the name, a TAB and 7
    // bytes of text: 24.
    EXPECT_EQ(24, parser.pendingBytes());
    // The CR LF completes the record, which is the one entry; the ERR behind it gives nothing yet.
    EXPECT_EQ(1u, feed(parser, {"\r\nERR\r\n"}).size());
    // ERR counts with its CR LF, 3 + 2 bytes, although its own line is complete.
    EXPECT_EQ(5, parser.pendingBytes());  // the ERR waits for its message

    parser.clear();
    EXPECT_EQ(0, parser.pendingBytes());
    // If the ERR were still waiting, this record would be taken for its message and shown as a
    // box.
    EXPECT_EQ((std::vector<Shown>{logLine("b : first", BLUE)}), feed(parser, {"000000255\tb\tfirst\r\n"}));
}

}  // namespace
