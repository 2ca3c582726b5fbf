// The client's reply parser fed an arbitrary byte stream in arbitrary pieces.
//
// The input's last bytes choose the piece lengths and its first bytes are the stream, so a seed is
// a readable server stream. Properties:
// - after each piece every reply is taken: what stays is at most the unfinished last line, and an
//   ERR line whose message line has not arrived whole; never more than two lines' worth;
// - the pieces do not matter: the whole stream in one piece gives the same replies;
// - what comes out is what the log can show: a record has a name and a text, and no LF in them.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "replyparser.h"

namespace {

constexpr std::size_t LONGEST_PIECE = 255;

bool sameReply(const Reply& a, const Reply& b)
{
    return a.kind == b.kind && a.name == b.name && a.text == b.text
           && a.colour == b.colour && a.message == b.message;
}

void takeAll(ReplyParser& parser, std::vector<Reply>& replies)
{
    while (std::optional<Reply> reply = parser.takeNext()) {
        if (reply->kind == Reply::Kind::Record) {
            FUZZ_CHECK(!reply->name.isEmpty() && !reply->text.isEmpty());
            FUZZ_CHECK(!reply->name.contains(u'\t') && !reply->name.contains(u'\n'));
            FUZZ_CHECK(!reply->text.contains(u'\n'));
            reply->logLine();
        } else {
            FUZZ_CHECK(!reply->message.contains(u'\n'));
        }
        replies.push_back(*reply);
    }
}

// The bytes of stream that may still wait in the parser once every reply has been taken: the
// unfinished last line, and an ERR line whose message line is not complete. A line too long for
// the protocol is dropped; it is no ERR line, but it is the message line of an ERR before it.
qsizetype unfinishedBytes(const QByteArray& stream)
{
    qsizetype waitingErrLength = 0;
    qsizetype lineStart = 0;
    for (qsizetype lf; (lf = stream.indexOf('\n', lineStart)) >= 0; lineStart = lf + 1) {
        qsizetype length = lf - lineStart;
        bool dropped = length >= ReplyParser::MAX_LINE_BYTES;
        if (waitingErrLength > 0)
            waitingErrLength = 0;  // the message line
        else if (!dropped && stream.mid(lineStart, 3) == "ERR")
            waitingErrLength = length + 1;
    }
    return waitingErrLength + (stream.size() - lineStart);
}

// What a piece gives the parser: its bytes up to a NUL.
QByteArray usablePart(const QByteArray& piece)
{
    qsizetype nul = piece.indexOf('\0');
    return nul < 0 ? piece : piece.left(nul);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);

    ReplyParser inPieces;
    std::vector<Reply> repliesFromPieces;
    QByteArray arrived;
    while (input.remaining_bytes() > 0) {
        std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, LONGEST_PIECE);
        std::vector<char> bytes = input.ConsumeBytes<char>(length);
        QByteArray piece(bytes.data(), static_cast<qsizetype>(bytes.size()));

        inPieces.append(piece);
        arrived += usablePart(piece);
        takeAll(inPieces, repliesFromPieces);

        FUZZ_CHECK(inPieces.pendingBytes() <= unfinishedBytes(arrived));
        FUZZ_CHECK(inPieces.pendingBytes() < 2 * ReplyParser::MAX_LINE_BYTES);
    }

    ReplyParser whole;
    std::vector<Reply> repliesFromWhole;
    whole.append(arrived);
    takeAll(whole, repliesFromWhole);
    FUZZ_CHECK(std::equal(repliesFromWhole.begin(), repliesFromWhole.end(),
                          repliesFromPieces.begin(), repliesFromPieces.end(), sameReply));
    FUZZ_CHECK(whole.pendingBytes() == inPieces.pendingBytes());
    return 0;
}
