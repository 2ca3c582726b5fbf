// The main window: its menus with their prompts and check marks, the title, the bars, the status
// panes through a connection, the about box, the focus after the connect dialog, and exit.
#include "main_window_fixture.h"

#include "aboutbox.h"

#include <QDockWidget>
#include <QStatusBar>

namespace {

struct MenuEntry {
    QString popup;
    QString item;
    QString prompt;  // what the message pane shows while the item is highlighted
    bool checked;    // items without a check mark are false

    bool operator==(const MenuEntry& other) const
    {
        return popup == other.popup && item == other.item && prompt == other.prompt && checked == other.checked;
    }
};

void PrintTo(const MenuEntry& entry, std::ostream* os)
{
    *os << entry.popup.toStdString() << " > " << entry.item.toStdString() << " [" << entry.prompt.toStdString()
        << "]" << (entry.checked ? " checked" : "");
}

}  // namespace

TEST_F(MainWindowTest, MenusHaveTheirItemsInOrderWithPromptsAndCheckMarks)
{
    std::vector<MenuEntry> shown;
    for (QAction* top : window->menuBar()->actions()) {
        QMenu* menu = top->menu();
        for (QAction* item : menu->actions()) {
            // Highlighting an item puts its prompt into the message pane.
            menu->popup(window->geometry().center());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            menu->setActiveAction(item);
            const QString prompt = pane("messagePane")->text();
            menu->hide();
            EXPECT_EQ(QStringLiteral("ﾚﾃﾞｨ"), pane("messagePane")->text()) << "after " << item->text().toStdString();
            EXPECT_TRUE(item->isEnabled());
            EXPECT_TRUE(item->shortcut().isEmpty());
            shown.push_back({top->text(), item->text(), prompt, item->isChecked()});
        }
    }
    const std::vector<MenuEntry> expected = {
        {QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),
         QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示"), false},
        {QStringLiteral("接続(&C)"), QStringLiteral("サーバーに接続する(&C)"), QString(), false},
        {QStringLiteral("接続(&C)"), QStringLiteral("切断する(&D)"), QString(), false},
        {QStringLiteral("表示(&V)"), QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), QStringLiteral("ﾂｰﾙ ﾊﾞｰの 表示/非表示"), true},
        {QStringLiteral("表示(&V)"), QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示"), true},
        {QStringLiteral("ﾍﾙﾌﾟ(&H)"), QStringLiteral("Brisko のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
         QStringLiteral("ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示"), false},
    };
    EXPECT_EQ(expected, shown);
}

TEST_F(MainWindowTest, TitleIsTheApplicationNameAlone)
{
    EXPECT_EQ(QStringLiteral("Brisko"), window->windowTitle());
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(MainWindowTest, ViewMenuHidesAndShowsEachBarWithItsCheckMark)
{
    const struct {
        QString item;
        QWidget* bar;
    } cases[] = {
        {QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), sendBar()},
        {QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), window->statusBar()},
    };
    for (const auto& c : cases) {
        QAction* item = menuItem(c.item);
        for (bool shown : {false, true}) {
            item->trigger();
            EXPECT_EQ(shown, c.bar->isVisible()) << c.item.toStdString();
            EXPECT_EQ(shown, item->isChecked()) << c.item.toStdString();
        }
    }
}

TEST_F(MainWindowTest, SendBarDocksAtTheBottomOnlyAndFloatsWithItsCaption)
{
    SendBar* bar = sendBar();
    EXPECT_EQ(Qt::BottomDockWidgetArea, window->dockWidgetArea(bar));
    EXPECT_EQ(Qt::DockWidgetAreas(Qt::BottomDockWidgetArea), bar->allowedAreas());
    EXPECT_FALSE(bar->isFloating());

    bar->setFloating(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    EXPECT_TRUE(bar->isWindow());
    EXPECT_EQ(QStringLiteral("メッセージ"), bar->windowTitle());
    // Floating, the bar shows Qt's own title bar with the caption and the close button.
    EXPECT_EQ(nullptr, bar->titleBarWidget());
    EXPECT_TRUE(bar->features() & QDockWidget::DockWidgetClosable);

    // Closing the floating bar hides it and clears the check mark; showing it again keeps it where
    // it was, and docking puts it back at the bottom with its gripper.
    bar->close();
    EXPECT_FALSE(menuItem(QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"))->isChecked());
    menuItem(QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"))->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isFloating());
    bar->setFloating(false);
    EXPECT_EQ(Qt::BottomDockWidgetArea, window->dockWidgetArea(bar));
    EXPECT_NE(nullptr, bar->titleBarWidget());
}

TEST_F(MainWindowTest, StatusBarStartsReadyAndNotConnected)
{
    // Left to right: message pane, connection pane, then the lock panes, which stay blank where
    // the keyboard's lights cannot be read (offscreen).
    const char* names[] = {"messagePane", "connectionPane", "kanaPane", "capsPane", "numPane", "scrollPane"};
    const QString texts[] = {QStringLiteral("ﾚﾃﾞｨ"), QStringLiteral("未接続   "), QString(), QString(), QString(), QString()};
    int left = -1;
    for (int i = 0; i < 6; ++i) {
        QLabel* label = pane(names[i]);
        ASSERT_NE(nullptr, label) << names[i];
        EXPECT_EQ(texts[i], label->text()) << names[i];
        EXPECT_GT(label->x(), left) << names[i];
        left = label->x();
    }

    // Each fixed pane is as wide as its string, trailing blanks included, so that the texts
    // written later fit.
    const QFontMetrics metrics(window->statusBar()->font());
    const struct {
        const char* pane;
        QString text;
    } fits[] = {
        {"connectionPane", QStringLiteral("未接続   ")}, {"connectionPane", QStringLiteral("接続中...")},
        {"kanaPane", QStringLiteral("ｶﾅ")},             {"capsPane", QStringLiteral("CAP")},
        {"numPane", QStringLiteral("NUM")},             {"scrollPane", QStringLiteral("SCRL")},
    };
    for (const auto& fit : fits)
        EXPECT_GE(pane(fit.pane)->contentsRect().width(), metrics.horizontalAdvance(fit.text)) << fit.pane;
}

TEST_F(MainWindowTest, PanesAndPromptFollowTheConnection)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(connectTo(peer, QStringLiteral("あかね")));
    EXPECT_EQ(QStringLiteral("接続中..."), connectionPane());
    EXPECT_EQ(QString(), prompt());

    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, LoopbackPeer::WAIT_MS));
    EXPECT_EQ(QStringLiteral("あかね >"), prompt());

    // The server closes: no box, the pane and the prompt tell.
    BoxRecorder boxes;
    peer.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("未接続"); }, LoopbackPeer::WAIT_MS));
    EXPECT_EQ(QString(), prompt());
    EXPECT_TRUE(boxes.boxes.empty());

    // And the disconnect command does the same for a connection of the user's own.
    ASSERT_NO_FATAL_FAILURE(logIn(peer, QStringLiteral("guest2")));
    EXPECT_EQ(QStringLiteral("guest2 >"), prompt());
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
    EXPECT_EQ(QStringLiteral("未接続"), connectionPane());
    EXPECT_EQ(QString(), prompt());
    EXPECT_TRUE(peer.WaitClientClosed());
}

TEST_F(MainWindowTest, FocusGoesToTheSendFieldOnceTheConnectDialogCloses)
{
    for (bool confirm : {false, true}) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        log()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log()->hasFocus(); }));
        LoopbackPeer peer;
        ModalAnswer<ConnectDialog> answer([&](ConnectDialog* dialog) {
            fillInConnectDialog(dialog, peer.Port(), QStringLiteral("guest1"),
                                confirm ? QStringLiteral("ok") : QStringLiteral("cancel"));
        });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_EQ(1, answer.count());
        // Offscreen no window manager gives the window back its activation: the test does.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(field()->hasFocus()) << "confirmed: " << confirm;
    }
}

TEST_F(MainWindowTest, AboutBoxShowsItsCaptionIconAndVersionAndEndsWithOk)
{
    const struct {
        const char* how;
        std::function<void(AboutBox*)> end;
    } ends[] = {
        {"OK", [](AboutBox* box) { box->findChild<QPushButton*>()->click(); }},
        {"Enter", [](AboutBox* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Esc", [](AboutBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
    };
    for (const auto& end : ends) {
        ModalAnswer<AboutBox> answer([&](AboutBox* box) {
            EXPECT_EQ(QStringLiteral("Briskoのﾊﾞｰｼﾞｮﾝ情報"), box->windowTitle());
            EXPECT_EQ(QStringLiteral("Brisko Version 1.0"), box->findChild<QLabel*>(QStringLiteral("version"))->text());
            EXPECT_FALSE(box->findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
            EXPECT_EQ(QStringLiteral("OK"), box->findChild<QPushButton*>()->text());
            // A modal frame with a caption and a close box, nothing to minimize or maximize.
            EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            end.end(box);
        });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Brisko のﾊﾞｰｼﾞｮﾝ情報(&A)...")));
        EXPECT_EQ(1, answer.count()) << end.how;
        EXPECT_EQ(nullptr, QApplication::activeModalWidget()) << end.how;
    }
}

TEST_F(MainWindowTest, ExitClosesTheWindowWithoutAQuestion)
{
    BoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }));
    EXPECT_TRUE(boxes.boxes.empty());
}
