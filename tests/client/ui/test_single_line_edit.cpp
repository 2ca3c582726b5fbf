// The one-line field: text put in by the user is cut at its first line break, and a byte limit
// refuses what does not fit without splitting a character. Text comes in as a user gives it:
// pasted, committed by an input method, typed.
#include "singlelineedit.h"

#include "qt_text.h"
#include "user_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <functional>

namespace {

// Ctrl+V, as the user pastes.
void paste(SingleLineEdit& edit, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
}

struct Way {
    const char* name;
    std::function<void(SingleLineEdit&, const QString&)> putIn;
};

const Way WAYS[] = {
    {"paste", paste},
    {"input method", [](SingleLineEdit& edit, const QString& text) { commitFromInputMethod(&edit, text); }},
};

TEST(SingleLineEdit, TextPutInIsCutAtItsFirstLineBreak)
{
    const struct {
        const char* before;
        int cursor;
        const char* putIn;
        const char* after;
    } cases[] = {
        {"", 0, "bob\r\nSEND injected", "bob"},
        {"ab", 2, "x\ny", "abx"},
        {"ab", 1, "x\rq", "axb"},
        {"ab", 2, "\nSEND x", "ab"},
        {"名前", 1, "表示\r\n後", "名表示前"},
    };
    for (const Way& way : WAYS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.putIn);
            SingleLineEdit edit;
            edit.setText(u(c.before));
            edit.setCursorPosition(c.cursor);
            way.putIn(edit, u(c.putIn));
            EXPECT_EQ(u(c.after), edit.text());
        }
    }
}

TEST(SingleLineEdit, ByteLimitRefusesWhatDoesNotFitWithoutSplitting)
{
    const struct {
        int maxBytes;
        const char* before;
        int selectFrom;
        int selectLength;
        const char* putIn;
        const char* after;
    } cases[] = {
        {5, "", 0, 0, "あいう", "あい"},          // a double-byte character that does not fit whole
        {5, "", 0, 0, "ｱｲｳｴｵｶ", "ｱｲｳｴｵ"},        // half-width kana are one byte
        {5, "abcd", 4, 0, "表", "abcd"},
        {5, "abcde", 2, 2, "表示", "ab表e"},      // what replaces a selection frees its bytes
        {5, "ab", 1, 0, "xyz\nw", "axyzb"},       // cut at the break first, then by bytes
        {2, "😀", 0, 0, "😁😁", "😁😀"},          // '?' on the wire; a surrogate pair stays whole
    };
    for (const Way& way : WAYS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.putIn);
            SingleLineEdit edit;
            edit.setMaxBytes(c.maxBytes);
            edit.setText(u(c.before));
            edit.setSelection(c.selectFrom, c.selectLength);
            if (c.selectLength == 0)
                edit.setCursorPosition(c.selectFrom);
            way.putIn(edit, u(c.putIn));
            EXPECT_EQ(u(c.after), edit.text());
        }
    }
}

// The field would lose its whole undo history if the cut were made by rewriting its text.
TEST(SingleLineEdit, UndoTakesBackACutInsertionAsOneStep)
{
    const struct {
        int maxBytes;
        const char* putIn;
        const char* afterPutIn;
    } cases[] = {
        {0, "one\r\nSEND two", "helloone"},
        {8, "表示", "hello表"},  // cut by bytes, with room for the x typed after it
    };
    for (const Way& way : WAYS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.putIn);
            SingleLineEdit edit;
            edit.setMaxBytes(c.maxBytes);
            typeText(&edit, u("hello"));
            way.putIn(edit, u(c.putIn));
            ASSERT_EQ(u(c.afterPutIn), edit.text());
            typeText(&edit, u("x"));
            const char* const afterEachUndo[] = {c.afterPutIn, "hello", ""};
            for (const char* expected : afterEachUndo) {
                QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
                EXPECT_EQ(u(expected), edit.text());
            }
        }
    }
}

// A field that passes lines on keeps its text (and its undo history) and gives the text as it
// would be with the lines put in.
TEST(SingleLineEdit, LinesPutInArePassedOnAndTheFieldStaysAsItWas)
{
    const struct {
        const char* before;
        int selectFrom;
        int selectLength;
        const char* putIn;
        const char* passedOn;
    } cases[] = {
        {"", 0, 0, "one\ntwo", "one\ntwo"},
        {"abc", 1, 0, "x\r\ny", "ax\r\nybc"},
        // What replaces a selection. (An input method removes the selection as it starts to
        // compose, before it commits, so that is not taken back.)
        {"abcd", 1, 2, "\n", "a\nd"},
    };
    for (const Way& way : WAYS) {
        for (const auto& c : cases) {
            if (c.selectLength > 0 && std::string(way.name) != "paste")
                continue;
            SCOPED_TRACE(std::string(way.name) + ": " + c.putIn);
            SingleLineEdit edit;
            edit.setPassesLinesOn(true);
            QStringList passedOn;
            QObject::connect(&edit, &SingleLineEdit::linesPutIn, [&](const QString& text) { passedOn.append(text); });
            typeText(&edit, u(c.before));
            edit.setSelection(c.selectFrom, c.selectLength);
            if (c.selectLength == 0)
                edit.setCursorPosition(c.selectFrom);
            way.putIn(edit, u(c.putIn));
            EXPECT_EQ(QStringList{u(c.passedOn)}, passedOn);
            EXPECT_EQ(u(c.before), edit.text());
            // What was typed before is still there to be undone.
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(QString(), edit.text());
        }
    }
    // Text set by the program is cut as in any field.
    SingleLineEdit edit;
    edit.setPassesLinesOn(true);
    edit.setText(u("a\nb"));
    EXPECT_EQ(u("a"), edit.text());
}

TEST(SingleLineEdit, TypedKeysCountTowardsTheLimit)
{
    SingleLineEdit edit;
    edit.setMaxBytes(5);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    typeText(&edit, u("表"));
    typeText(&edit, u("x"));
    typeText(&edit, u("示"));
    EXPECT_EQ(u("abc表"), edit.text());
    QTest::keyClick(&edit, Qt::Key_Backspace);
    typeText(&edit, u("ｱ"));
    EXPECT_EQ(u("abcｱ"), edit.text());
}

TEST(SingleLineEdit, TextSetByTheProgramIsHeldToTheSameRules)
{
    SingleLineEdit edit;
    edit.setMaxBytes(3);
    EXPECT_EQ(3, edit.maxBytes());
    edit.setText(u("a\nbcdef"));
    EXPECT_EQ(u("a"), edit.text());
    edit.setText(u("表示"));
    EXPECT_EQ(u("表"), edit.text());
}

}  // namespace
