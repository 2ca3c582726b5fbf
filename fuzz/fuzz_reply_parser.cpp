// The client's reply parser fed an arbitrary byte stream in arbitrary pieces.
//
// The input's last bytes choose the piece lengths and its first bytes are the stream, so a seed is
// a readable server stream. Properties:
// - after each piece every reply is taken: what stays is at most the unfinished last line, and an
//   ERR line whose message line has not arrived whole; never more than two lines' worth;
// - the pieces do not matter: the whole stream in one piece gives the same replies;
// - what comes out is what the log can show: a record (live or of a history) has a name and a
//   text, and no LF in them; a roster's names are not empty and hold no TAB or LF, and there are
//   at most MAX_MEMBERS of them.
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
    return a.kind == b.kind && a.name == b.name && a.text == b.text && a.colour == b.colour
           && a.members == b.members && a.message == b.message && a.badCommand == b.badCommand;
}

void takeAll(ReplyParser& parser, std::vector<Reply>& replies)
{
    while (std::optional<Reply> reply = parser.takeNext()) {
        if (reply->kind == Reply::Kind::Record || reply->kind == Reply::Kind::HistoryRecord) {
            FUZZ_CHECK(!reply->name.isEmpty() && !reply->text.isEmpty());
            FUZZ_CHECK(!reply->name.contains(u'\t') && !reply->name.contains(u'\n'));
            FUZZ_CHECK(!reply->text.contains(u'\n'));
            reply->logLine();
        } else if (reply->kind == Reply::Kind::Roster) {
            FUZZ_CHECK(reply->members.size() <= ReplyParser::MAX_MEMBERS);
            for (const Member& member : reply->members) {
                FUZZ_CHECK(!member.name.isEmpty());
                FUZZ_CHECK(!member.name.contains(u'\t') && !member.name.contains(u'\n'));
            }
        } else {
            FUZZ_CHECK(!reply->message.contains(u'\n'));
        }
        replies.push_back(*reply);
    }
}

// The bytes of the stream so far that may still wait in the parser once every reply has been
// taken: the unfinished last line, and an ERR line whose message line is not complete. A line too
// long for the protocol is dropped; it is no ERR line, but it is the message line of an ERR before
// it. Kept up to date piece by piece, so that each check costs only the new bytes.
class UnfinishedBytes {
public:
    void add(const QByteArray& bytes)
    {
        qsizetype start = 0;
        for (qsizetype lf; (lf = bytes.indexOf('\n', start)) >= 0; start = lf + 1) {
            takeIntoLine(bytes, start, lf);
            endLine();
        }
        takeIntoLine(bytes, start, bytes.size());
    }

    qsizetype count() const { return m_waitingErrLength + m_lineLength; }

private:
    void takeIntoLine(const QByteArray& bytes, qsizetype from, qsizetype to)
    {
        if (m_head.size() < 3)
            m_head += bytes.mid(from, std::min<qsizetype>(to - from, 3 - m_head.size()));
        m_lineLength += to - from;
    }

    void endLine()
    {
        bool dropped = m_lineLength >= ReplyParser::MAX_LINE_BYTES;
        if (m_waitingErrLength > 0)
            m_waitingErrLength = 0;  // the message line
        else if (!dropped && m_head == "ERR")
            m_waitingErrLength = m_lineLength + 1;
        m_lineLength = 0;
        m_head.clear();
    }

    qsizetype m_waitingErrLength = 0;
    qsizetype m_lineLength = 0;  // of the unfinished last line
    QByteArray m_head;           // its first three bytes
};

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
    UnfinishedBytes unfinished;
    while (input.remaining_bytes() > 0) {
        std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, LONGEST_PIECE);
        std::vector<char> bytes = input.ConsumeBytes<char>(length);
        QByteArray piece(bytes.data(), static_cast<qsizetype>(bytes.size()));

        inPieces.append(piece);
        const QByteArray usable = usablePart(piece);
        arrived += usable;
        unfinished.add(usable);
        takeAll(inPieces, repliesFromPieces);

        FUZZ_CHECK(inPieces.pendingBytes() <= unfinished.count());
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
