// Find over the read-only log: Ctrl+F opens the find dialog beside the log, "次を検索" and F3 select
// the next occurrence (round the end of the log once), and nothing replaces text in the log.
#include "main_window_fixture.h"

#include "finddialog.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

// Drives searching from the keyboard and checks the result through the log's own text cursor.
// SetUp puts three lines into the log and gives it the focus, so each test starts with known text
// and nothing selected. The tests then press keys in the window, reach the dialog through
// findDialog() and compare selection() with the line and text they expect.
struct FindTest : MainWindowTest {
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->document()->appendLine(QStringLiteral("guest1 : Hello world"), Qt::red);
        window->document()->appendLine(QStringLiteral("guest2 : こんにちは hello"), Qt::blue);
        window->document()->appendLine(QStringLiteral("guest1 : HELLO again"), Qt::red);
        log()->setFocus();
    }

    // Looks the dialog up afresh on each call and gives null while the window has none, which the
    // Ctrl+H test relies on.
    FindDialog* findDialog() const { return window->findChild<FindDialog*>(); }

    // The selection in the log as (line, text), or (-1, "") without one.
    std::pair<int, QString> selection() const
    {
        const QTextCursor cursor = log()->textCursor();
        if (!cursor.hasSelection())
            return {-1, QString()};
        return {cursor.block().blockNumber(), cursor.selectedText()};
    }
};

}  // namespace

TEST_F(FindTest, FindNextSelectsEachOccurrenceAndGoesRoundTheLog)
{
    press(Qt::Key_F, Qt::ControlModifier);
    FindDialog* dialog = findDialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(QStringLiteral("検索"), dialog->windowTitle());
    auto* caseSensitive = dialog->findChild<QCheckBox*>(QStringLiteral("caseSensitive"));
    auto* up = dialog->findChild<QRadioButton*>(QStringLiteral("up"));
    auto* down = dialog->findChild<QRadioButton*>(QStringLiteral("down"));
    EXPECT_EQ(QStringLiteral("大文字と小文字を区別する(&C)"), caseSensitive->text());
    EXPECT_EQ(QStringLiteral("上へ(&U)"), up->text());
    EXPECT_TRUE(down->isChecked());

    const struct {
        QString text;
        bool caseSensitive;
        bool up;
        bool byF3;  // else the dialog's "次を検索"
        int line;
        QString selected;
    } steps[] = {
        {QStringLiteral("hello"), false, false, false, 0, QStringLiteral("Hello")},
        {QStringLiteral("hello"), false, false, true, 1, QStringLiteral("hello")},
        {QStringLiteral("hello"), false, false, true, 2, QStringLiteral("HELLO")},
        {QStringLiteral("hello"), false, false, true, 0, QStringLiteral("Hello")},
        {QStringLiteral("hello"), true, false, true, 1, QStringLiteral("hello")},
        {QStringLiteral("hello"), true, false, true, 1, QStringLiteral("hello")},
        {QStringLiteral("hello"), false, true, true, 0, QStringLiteral("Hello")},
        {QStringLiteral("hello"), false, true, false, 2, QStringLiteral("HELLO")},
        {QStringLiteral("こんにちは"), false, false, false, 1, QStringLiteral("こんにちは")},
        // Not in the log: the selection stays.
        {QStringLiteral("missing"), false, false, true, 1, QStringLiteral("こんにちは")},
    };
    for (const auto& step : steps) {
        if (dialog->findText() != step.text)
            dialog->setFindText(step.text);
        caseSensitive->setChecked(step.caseSensitive);
        (step.up ? up : down)->setChecked(true);
        if (step.byF3) {
            // The user has closed the dialog and goes on in the log.
            dialog->close();
            window->activateWindow();
            // Activation arrives through the event loop, and Qt matches a window's shortcuts only
            // while that window is active, so F3 has to wait for it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
            QTest::keyClick(log(), Qt::Key_F3);
        } else {
            // Shows the same object that earlier steps closed: closing must only hide the dialog,
            // or the pointers taken above would dangle.
            dialog->show();
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
            QTest::keyClick(dialog, Qt::Key_Return);
        }
        EXPECT_EQ(std::make_pair(step.line, step.selected), selection()) << step.text.toStdString();
    }
    EXPECT_EQ(3u, logLines().size());
}

TEST_F(FindTest, TheSelectionOfOneLineIsWhatCtrlFOffersToFind)
{
    QTextCursor cursor(log()->document()->findBlockByNumber(1));
    // "guest2 : " is 9 characters long, so the anchor lands before the greeting, and the next move
    // selects its 5 characters.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 9);
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 5);
    // The cursor is a copy; the log shows the selection only once it is set here.
    log()->setTextCursor(cursor);
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(nullptr, findDialog());
    EXPECT_EQ(QStringLiteral("こんにちは"), findDialog()->findText());
}

TEST_F(FindTest, F3BeforeAnySearchOpensTheFindDialog)
{
    press(Qt::Key_F3);
    ASSERT_NE(nullptr, findDialog());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(findDialog()));
    // With no text to look for yet, F3 must leave the log without a selection.
    EXPECT_EQ(std::make_pair(-1, QString()), selection());
}

TEST_F(FindTest, CtrlHReplacesNothingInTheReadOnlyLog)
{
    const std::vector<ShownLine> before = logLines();
    press(Qt::Key_H, Qt::ControlModifier);
    // Two checks, because the find dialog is not modal and would not show up as the active modal
    // widget.
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    EXPECT_EQ(nullptr, findDialog());
    EXPECT_EQ(before, logLines());
}
