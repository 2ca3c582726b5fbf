// The main window: title, menus and their check marks, the send bar and the status bar, and the
// keys of the send bar's text field.
#include "shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// One menu item together with the title of the popup that holds it, so that a nested menu can be
// compared as a flat list.
struct MenuEntry {
    QString popup;
    QString item;
    UINT id;
};

// Walks the bar from left to right and each popup from top to bottom. Each action of the bar must
// carry a menu. A separator would become an entry as well, so the expected list also proves that
// there are none.
std::vector<MenuEntry> MenuEntriesOf(QMenuBar* bar)
{
    std::vector<MenuEntry> entries;
    for (QAction* top : bar->actions()) {
        for (QAction* action : top->menu()->actions())
            entries.push_back({top->text(), action->text(), AfxCommandIdOf(action)});
    }
    return entries;
}

}  // namespace

TEST_F(ShellTest, MainMenuHasTheItemsInOrder)
{
    const std::vector<MenuEntry> expected = {
        {Q(u"ﾌｧｲﾙ(&F)"), Q(u"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"), ID_APP_EXIT},
        {Q(u"接続(&C)"), Q(u"サーバーに接続する(&C)"), ID_CONNECT},
        {Q(u"接続(&C)"), Q(u"切断する(&D)"), ID_DISCONNECT},
        {Q(u"表示(&V)"), Q(u"ﾂｰﾙ ﾊﾞｰ(&T)"), ID_VIEW_TOOLBAR},
        {Q(u"表示(&V)"), Q(u"ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), ID_VIEW_STATUS_BAR},
        {Q(u"ﾍﾙﾌﾟ(&H)"), Q(u"Brisko のﾊﾞｰｼﾞｮﾝ情報(&A)..."), ID_APP_ABOUT},
    };
    const std::vector<MenuEntry> actual = MenuEntriesOf(Window()->menuBar());
    // Ends the test on a different count, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].popup, actual[i].popup) << i;
        EXPECT_EQ(expected[i].item, actual[i].item) << i;
        EXPECT_EQ(expected[i].id, actual[i].id) << i;
    }
    // Every item has a handler somewhere on the route, so none is greyed.
    Frame()->UpdateMenuItems();
    for (const MenuEntry& entry : actual)
        EXPECT_TRUE(Frame()->FindMenuItem(entry.id)->isEnabled()) << entry.item.toStdString();
}

TEST_F(ShellTest, TitleIsTheApplicationNameAlone)
{
    EXPECT_EQ(Q(u"Brisko"), Title());
    EXPECT_EQ(CString("無題"), Doc()->GetTitle());
}

TEST_F(ShellTest, ViewMenuHidesAndShowsEachBarWithItsCheckMark)
{
    struct Case {
        UINT command;
        QWidget* bar;
    };
    // The toolbar command belongs to the send bar. Each pass hides its bar and shows it again, so
    // the second case does not start from a state left by the first.
    const Case cases[] = {{ID_VIEW_TOOLBAR, SendBar()}, {ID_VIEW_STATUS_BAR, Window()->statusBar()}};
    for (const Case& c : cases) {
        // Looked up once and read after each update: the update has to change this same action,
        // not put a new one in its place.
        QAction* item = Frame()->FindMenuItem(c.command);
        Frame()->UpdateMenuItems();
        EXPECT_TRUE(c.bar->isVisible());
        EXPECT_TRUE(item->isChecked());

        Command(c.command);
        Frame()->UpdateMenuItems();
        EXPECT_FALSE(c.bar->isVisible());
        EXPECT_FALSE(item->isChecked());

        Command(c.command);
        Frame()->UpdateMenuItems();
        EXPECT_TRUE(c.bar->isVisible());
        EXPECT_TRUE(item->isChecked());
    }
}

TEST_F(ShellTest, SendBarDocksAtTheBottomOnlyAndFloatsWithItsCaption)
{
    QDockWidget* bar = SendBar();
    EXPECT_EQ(Qt::BottomDockWidgetArea, Window()->dockWidgetArea(bar));
    // Compares the whole set of areas, so allowing even one more edge fails here.
    EXPECT_EQ(Qt::DockWidgetAreas(Qt::BottomDockWidgetArea), bar->allowedAreas());
    EXPECT_TRUE(bar->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(Q(u"メッセージ"), bar->windowTitle());

    bar->setFloating(true);
    EXPECT_TRUE(bar->isFloating());
    EXPECT_TRUE(bar->isWindow());
    EXPECT_EQ(Q(u"メッセージ"), bar->windowTitle());

    // Closing the floating bar hides it and clears the check mark.
    bar->close();
    Frame()->UpdateMenuItems();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(Frame()->FindMenuItem(ID_VIEW_TOOLBAR)->isChecked());

    // The bar was closed while floating. The command makes it visible again, and only then is it
    // docked, which must bring it back to the bottom edge.
    Command(ID_VIEW_TOOLBAR);
    bar->setFloating(false);
    EXPECT_EQ(Qt::BottomDockWidgetArea, Window()->dockWidgetArea(bar));
}

TEST_F(ShellTest, StatusBarStartsReadyAndNotConnected)
{
    // The loops below read panes 0 to 5, so a different count ends the test here.
    ASSERT_EQ(6, g_pStatusBar->GetCount());
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_CONNECT, ID_INDICATOR_KANA,
                        ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ids[i], g_pStatusBar->GetItemID(i));
    EXPECT_EQ(CString("ﾚﾃﾞｨ"), g_pStatusBar->GetPaneText(0));
    EXPECT_EQ(CString("未接続   "), g_pStatusBar->GetPaneText(1));

    // The connection pane is as wide as its first string, trailing blanks included: the longer
    // texts written later fit.
    const QFontMetrics metrics(Window()->statusBar()->font());
    // Measured in the status bar's own font, because the advance of the same text differs from
    // font to font.
    EXPECT_GE(g_pStatusBar->GetPaneWidth(1), metrics.horizontalAdvance(Q(u"未接続   ")));
    EXPECT_GE(g_pStatusBar->GetPaneWidth(1), metrics.horizontalAdvance(Q(u"接続中...")));
    // The lock keys cannot be read here: their panes stay blank.
    g_pStatusBar->UpdateIndicators(Frame());
    // Starts at 2, since pane 0 holds the message and pane 1 the connection state.
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(CString(""), g_pStatusBar->GetPaneText(i)) << i;
}

TEST_F(ShellTest, MenuItemPromptShowsInTheMessagePane)
{
    QAction* about = Frame()->FindMenuItem(ID_APP_ABOUT);
    // Emitting the signal directly takes the place of the mouse, so no popup has to be opened.
    emit about->hovered();
    EXPECT_EQ(CString("ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示"), g_pStatusBar->GetPaneText(0));
    // The connect item has no prompt. Coming after the about item, it shows that the pane is
    // emptied and does not keep the previous item's text.
    emit Frame()->FindMenuItem(ID_CONNECT)->hovered();
    EXPECT_EQ(CString(""), g_pStatusBar->GetPaneText(0));
}

TEST_F(ShellTest, AboutBoxShowsCaptionVersionAndEndsWithOk)
{
    QString caption;
    QString version;
    // Installed before the command is sent, because the box is modal and is answered from inside
    // this hook. The captured strings carry what it saw out to the checks below.
    AfxSetModalHook([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // A label without text, such as one that shows only a picture, is passed over. Of
            // several labels with text the last one found would win.
            if (!label->text().isEmpty())
                version = label->text();
        }
        // Ends the box the way a click on its OK button does, so that the command below can
        // return.
        CWnd::FromHandle(dialog)->OnCommand(IDOK, BN_CLICKED);
    });
    Command(ID_APP_ABOUT);
    EXPECT_EQ(Q(u"Briskoのﾊﾞｰｼﾞｮﾝ情報"), caption);
    EXPECT_EQ(Q(u"Brisko Version 1.0"), version);
}

TEST_F(ShellTest, ExitCommandClosesTheMainWindow)
{
    // A QPointer turns null when its object is destroyed. The wait below therefore checks that the
    // window is deleted and not merely hidden, which a raw pointer could not tell.
    QPointer<QMainWindow> window = Window();
    Command(ID_APP_EXIT);
    // Waiting runs the event loop, which a deferred deletion needs. It returns as soon as the
    // window is gone, after 5 seconds at the latest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(nullptr, theApp.m_pMainWnd);
    EXPECT_TRUE(boxes.empty());  // the log never counts as a change
}

// The send bar's text field with the focus, inside an active main window.
struct SendFieldTest : ShellTest {
    QLineEdit* field = nullptr;

    void SetUp() override
    {
        // Has to come first, as the lines after it use the frame and the window.
        ShellTest::SetUp();
        // The cast gives null for any other kind of widget, and the assertion below then stops the
        // test before the field is used.
        field = qobject_cast<QLineEdit*>(Frame()->GetDlgItem(IDC_MESSAGE)->GetSafeHwnd());
        ASSERT_NE(nullptr, field);
        Window()->activateWindow();
        // Activation arrives through the event loop, and a widget reports the focus only while its
        // window is active. So the window is awaited first, and the focus is set and awaited after
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    }
};

// The steps build on each other: each row starts with the field and clipboard that the row before
// left. Select all and copy replace the "x", cut empties the field, two pastes give "hellohello",
// and undo takes back only the second paste.
TEST_F(SendFieldTest, EditKeysActOnTheField)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString fieldAfter;
        QString clipboardAfter;
    };
    field->setText(QStringLiteral("hello"));
    // Differs from the field's text, so that the copy step shows a change and the select-all step
    // shows none.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    const Step steps[] = {
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("x")},
        {Qt::Key_C, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_X, Qt::ControlModifier, QString(), QStringLiteral("hello")},
        {Qt::Key_V, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_Insert, Qt::ShiftModifier, QStringLiteral("hellohello"), QStringLiteral("hello")},
        {Qt::Key_Z, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
    };
    for (const Step& step : steps) {
        QTest::keyClick(field, step.key, step.modifiers);
        EXPECT_EQ(step.fieldAfter, field->text()) << step.key;
        EXPECT_EQ(step.clipboardAfter, QApplication::clipboard()->text()) << step.key;
    }
    // Select all reached the field, not the log.
    EXPECT_FALSE(Log()->textCursor().hasSelection());
}

TEST_F(SendFieldTest, PastedTextIsCutAtItsFirstLineBreak)
{
    struct Case {
        QString clipboard;
        QString fieldAfter;
    };
    // Each paste goes between "ab" and "c". With "one\ntwo" only "one" is inserted, giving
    // "abonec"; with "\nLGIN" the break comes first, so nothing is inserted and "abc" stays.
    const Case cases[] = {
        {QStringLiteral("one\r\nSEND two\r\n"), QStringLiteral("abonec")},
        {QStringLiteral("one\ntwo"), QStringLiteral("abonec")},
        {QStringLiteral("one\rtwo"), QStringLiteral("abonec")},
        {QStringLiteral("\nLGIN"), QStringLiteral("abc")},
        {QStringLiteral("plain"), QStringLiteral("abplainc")},
    };
    for (const Case& c : cases) {
        field->setText(QStringLiteral("abc"));
        // Comes after setText, which moves the cursor to the end. Without it the text would be
        // pasted behind the "c".
        field->setCursorPosition(2);
        QApplication::clipboard()->setText(c.clipboard);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.fieldAfter, field->text()) << c.clipboard.toStdString();
    }
}

TEST_F(SendFieldTest, SendWithoutConnectionEmptiesTheField)
{
    field->setText(QStringLiteral("lost"));
    QTest::keyClick(field, Qt::Key_Return);
    // A null QString equals an empty one, so this holds for either.
    EXPECT_EQ(QString(), field->text());
}
