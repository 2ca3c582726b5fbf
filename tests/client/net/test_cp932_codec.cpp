// Code page 932 at the wire and in RTF: round trips, replacements, byte counts and exact forms.
#include "cp932codec.h"

#include "qt_text.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

namespace {

TEST(Cp932, RoundTripIncludingTrailByte5C)
{
    const struct {
        const char* unicode;
        QByteArray bytes;
    } cases[] = {
        {"表能ソ", "\x95\x5C\x94\x5C\x83\x5C"},  // trail bytes that are backslashes
        {"メッセージ", "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57"},
        {"～①㈱", "\x81\x60\x87\x40\x87\x8A"},  // the code page's own additions
        {"ﾚﾃﾞｨ", "\xDA\xC3\xDE\xA8"},            // half-width kana, one byte each
        {"a\\b~", "a\\b~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unicode);
        EXPECT_EQ(c.bytes, Cp932::fromUnicode(u(c.unicode)));
        EXPECT_EQ(u(c.unicode), Cp932::toUnicode(c.bytes));
        EXPECT_EQ(c.bytes.size(), Cp932::byteLength(u(c.unicode)));
    }
}

TEST(Cp932, UnmappableCharactersAndBadBytesAreReplaced)
{
    EXPECT_EQ(QByteArray("caf? ?"), Cp932::fromUnicode(u("café 😀")));
    EXPECT_EQ(u("a\uFFFDb"), Cp932::toUnicode("a\xA0" "b"));
    EXPECT_EQ(u("\uFFFD@"), Cp932::toUnicode("\x85\x40"));  // an unassigned lead byte; the next starts afresh
    EXPECT_EQ(u("a\uFFFD"), Cp932::toUnicode("a\x95"));     // a character cut short at the end
}

TEST(Cp932, LeftBytesNeverSplitsACharacter)
{
    const struct {
        const char* text;
        int maxBytes;
        const char* left;
    } cases[] = {
        {"表示abc", 3, "表"}, {"表示abc", 4, "表示"}, {"表示abc", 5, "表示a"}, {"ｱｲｳ", 2, "ｱｲ"},
        {"a😀b", 2, "a😀"},  // '?' on the wire: one byte, and the pair stays whole
        {"abc", 0, ""},      {"abc", 10, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(u(c.left), Cp932::leftBytes(u(c.text), c.maxBytes)) << c.maxBytes;
    }
}

TEST(Cp932, SplitBytesCutsAtCharacterBoundariesAndJoinsBackWhole)
{
    const struct {
        const char* text;
        int maxBytes;
        std::vector<const char*> pieces;
    } cases[] = {
        {"abcdefg", 3, {"abc", "def", "g"}},
        {"表示ソ能", 3, {"表", "示", "ソ", "能"}},  // never half of a double-byte character
        {"表示ソ能", 4, {"表示", "ソ能"}},
        {"a表b示", 2, {"a", "表", "b", "示"}},
        {"ｱｲｳｴ", 3, {"ｱｲｳ", "ｴ"}},                 // half-width kana are one byte
        {"a😀bc", 2, {"a😀", "bc"}},              // '?' on the wire, and the pair stays whole
        {"表", 1, {"表"}},                        // too long for any piece: a piece of its own
        {"", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.maxBytes));
        QStringList expected;
        for (const char* piece : c.pieces)
            expected.append(u(piece));
        const QStringList pieces = Cp932::splitBytes(u(c.text), c.maxBytes);
        EXPECT_EQ(expected, pieces);
        EXPECT_EQ(u(c.text), pieces.join(QString()));
    }
}

TEST(Cp932, UnmappableCharactersAreNamedOnceInTheirOrder)
{
    const struct {
        const char* text;
        std::vector<const char*> unmappable;
    } cases[] = {
        {"café naïve 😀 ©", {"é", "ï", "😀", "©"}},
        {"éé😀é😀", {"é", "😀"}},
        {"表示ソ ～①㈱ ｱ abc", {}},
        {"〜−‖¥", {}},  // code page 932 has a form of each (best fit): they do not become '?'
        {"e\u0301", {"\u0301"}},  // a combining accent alone
        {"a\u00A0b", {"\u00A0"}},  // a no-break space looks like a blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList expected;
        for (const char* character : c.unmappable)
            expected.append(u(character));
        EXPECT_EQ(expected, Cp932::unmappableCharacters(u(c.text)));
    }
    // A lone half of a surrogate pair has no form either.
    EXPECT_EQ(QStringList{QString(QChar(0xD83D))}, Cp932::unmappableCharacters(QString(QChar(0xD83D)) + u("a")));
}

TEST(Cp932, ExactBytesOnlyForCharactersThatComeBack)
{
    EXPECT_EQ(QByteArray("\x95\x5C"), Cp932::exactBytes(U'表'));
    EXPECT_EQ(QByteArray("A"), Cp932::exactBytes(U'A'));
    EXPECT_EQ(QByteArray("\x81\x60"), Cp932::exactBytes(U'～'));
    for (char32_t bestFitOnly : {U'\u00A5', U'\u2016', U'\u301C', U'é', U'😀'}) {
        SCOPED_TRACE(int(bestFitOnly));
        EXPECT_FALSE(Cp932::exactBytes(bestFitOnly));
    }
}

}  // namespace
