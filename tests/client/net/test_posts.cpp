// What a text becomes on the wire: the name the server keeps, the room that leaves in its record,
// and the posts that carry every character once and in order.
#include "posts.h"

#include "cp932codec.h"
#include "lines.h"
#include "protocol.h"
#include "qt_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Posts, KeptHandleNameIsTheServersCutAtACharacterBoundary)
{
    const struct {
        const char* handle;
        const char* kept;
        int room;
    } cases[] = {
        {"guest1", "guest1", 236},
        {"bob smith", "bob", 239},  // up to the first white space
        {"  amy", "amy", 239},      // white space before it passed over
        {"\tamy\tx", "amy", 239},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0123", 212},
        {"表示ソ太郎表示ソ太郎表示ソ太郎表示", "表示ソ太郎表示ソ太郎表示ソ太郎", 212},  // 30 of 34 bytes
        // The 30th byte is the first half of 田: the name keeps 29 bytes, the room counts 30.
        {"a山田太郎山田太郎山田太郎山田太郎", "a山田太郎山田太郎山田太郎山田", 212},
        {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏ", "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎ", 212},
        {"café", "caf?", 238},  // as it goes out
        {"   ", "", 242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(u(c.kept), keptHandleName(u(c.handle)));
        EXPECT_EQ(c.room, postTextRoom(u(c.handle)));
    }
}

// Whatever the name, a post of the full room makes a record that the server keeps whole: it fits
// in RECORD_LINE_MAX bytes with its CR LF, so the server does not cut it.
TEST(Posts, AFullPostFitsTheServersRecordWhole)
{
    for (const char* handle : {"g", "guest1", "表示ソ太郎表示ソ太郎表示ソ太郎表示", "a山田太郎山田太郎山田太郎山田太郎"}) {
        SCOPED_TRACE(handle);
        const QByteArray name = scannedHandleName(u(handle));
        const std::string text(size_t(postTextRoom(u(handle))), 'x');
        char record[BOARD_TEXT_SIZE];
        const std::string sent = text + "\r\n";
        const int length = compose_send_record(record, 255, 0, 0, name.constData(), sent.c_str());
        EXPECT_EQ(RECORD_LINE_MAX, length);
        EXPECT_EQ(text + "\r\n", std::string(record + COLOUR_CODE_LENGTH + 2 + name.size()));
    }
}

TEST(Posts, EveryCharacterGoesOutOnceInOrder)
{
    const QString guest = QStringLiteral("guest1");  // 236 bytes a post
    const QString hiragana300(300, QChar(u'あ'));    // 600 bytes
    const struct {
        QString text;
        std::vector<QString> posts;
    } cases[] = {
        {QStringLiteral("abc"), {QStringLiteral("abc")}},
        {QString(236, QLatin1Char('a')), {QString(236, QLatin1Char('a'))}},
        {QString(300, QLatin1Char('a')), {QString(236, QLatin1Char('a')), QString(64, QLatin1Char('a'))}},
        {hiragana300, {hiragana300.left(118), hiragana300.mid(118, 118), hiragana300.mid(236)}},
        // The double-byte character that would straddle the cut starts the next post.
        {QString(235, QLatin1Char('a')) + u("表示"), {QString(235, QLatin1Char('a')), u("表示")}},
        // Lines, from any line end; empty lines carry nothing.
        {u("one\r\ntwo\nthree\rfour"), {u("one"), u("two"), u("three"), u("four")}},
        {u("\n\nmiddle\r\n\r\n"), {u("middle")}},
        {u("SEND x\r\nRELD"), {u("SEND x"), u("RELD")}},  // text, never a command of its own
        {u("   \n\t"), {u("   "), u("\t")}},               // blanks are text
        {QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        const QStringList posts = postsOf(c.text, guest);
        EXPECT_EQ(QStringList(c.posts.begin(), c.posts.end()), posts);
        for (const QString& post : posts)
            EXPECT_LE(Cp932::byteLength(post), postTextRoom(guest));
    }
    EXPECT_EQ((QStringList{u("one"), u("two")}), linesOf(u("one\r\n\r\ntwo\n")));
}

}  // namespace
