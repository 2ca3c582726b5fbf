// The main window: its menus with their prompts and check marks, the title, the bars, the status
// panes through a connection, the about box, the focus after the connect dialog, and exit.
#include "main_window_fixture.h"

#include "aboutbox.h"
#include "colorswatch.h"

#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QDockWidget>
#include <QScrollBar>
#include <QStatusBar>

namespace {

struct MenuEntry {
    QString popup;
    QString item;
    QString prompt;  // what the message pane shows while the item is highlighted
    bool checked;    // items without a check mark are false
    bool enabled = true;

    bool operator==(const MenuEntry& other) const
    {
        return popup == other.popup && item == other.item && prompt == other.prompt && checked == other.checked &&
               enabled == other.enabled;
    }
};

void PrintTo(const MenuEntry& entry, std::ostream* os)
{
    *os << entry.popup.toStdString() << " > " << entry.item.toStdString() << " [" << entry.prompt.toStdString()
        << "]" << (entry.checked ? " checked" : "") << (entry.enabled ? "" : " disabled");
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
            EXPECT_TRUE(item->shortcut().isEmpty());
            shown.push_back({top->text(), item->text(), prompt, item->isChecked(), item->isEnabled()});
        }
    }
    const std::vector<MenuEntry> expected = {
        {QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),
         QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示"), false},
        {QStringLiteral("接続(&C)"), QStringLiteral("サーバーに接続する(&C)"), QString(), false},
        {QStringLiteral("接続(&C)"), QStringLiteral("切断する(&D)"), QString(), false},
        {QStringLiteral("接続(&C)"), QStringLiteral("クライアント証明書(&K)..."),
         QStringLiteral("暗号化 (TLS) の接続で示す証明書と秘密鍵を選ぶ"), false},
        {QStringLiteral("表示(&V)"), QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), QStringLiteral("ﾂｰﾙ ﾊﾞｰの 表示/非表示"), true},
        {QStringLiteral("表示(&V)"), QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示"), true},
        // Until a server has told who is logged in, there is no roster to show: a disabled item
        // is not highlighted, and shows no prompt.
        {QStringLiteral("表示(&V)"), QStringLiteral("ログイン中のメンバー(&L)"), QStringLiteral("ﾚﾃﾞｨ"), false, false},
        {QStringLiteral("表示(&V)"), QStringLiteral("時刻を表示(&M)"),
         QStringLiteral("これから届く行の前に、届いた時刻 (時:分) を付ける"), false},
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
    // Left to right: message pane, connection pane, the encryption pane (blank without TLS), then
    // the lock panes, which stay blank where the keyboard's lights cannot be read (offscreen).
    const char* names[] = {"messagePane", "connectionPane", "encryptionPane", "kanaPane", "capsPane", "numPane", "scrollPane"};
    const QString texts[] = {QStringLiteral("ﾚﾃﾞｨ"), QStringLiteral("未接続   "), QString(), QString(), QString(), QString(), QString()};
    int left = -1;
    for (int i = 0; i < 7; ++i) {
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
        {"connectionPane", QStringLiteral("再接続中...")},
        {"encryptionPane", QStringLiteral("暗号化")},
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

    // The server closes: no box, the pane and the prompt tell, and the connection is made again
    // by itself.
    BoxRecorder boxes;
    peer.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("再接続中..."); }, LoopbackPeer::WAIT_MS));
    EXPECT_EQ(QString(), prompt());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.WaitLineEnd());
    EXPECT_EQ(QStringLiteral("再接続中..."), connectionPane());
    ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, LoopbackPeer::WAIT_MS));
    EXPECT_EQ(QStringLiteral("あかね >"), prompt());
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));

    // And the disconnect command ends a connection of the user's own.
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
            const QLabel* version = box->findChild<QLabel*>(QStringLiteral("version"));
            EXPECT_EQ(QStringLiteral("Brisko Version 1.0"), version->text());
            // The full version, as --version tells it, on a line of its own below.
            const QLabel* fullVersion = box->findChild<QLabel*>(QStringLiteral("fullVersion"));
            EXPECT_NE(nullptr, fullVersion);
            if (fullVersion) {
                EXPECT_EQ(QStringLiteral("Version ") + QCoreApplication::applicationVersion(), fullVersion->text());
                EXPECT_EQ(QStringLiteral("1.0.1"), QCoreApplication::applicationVersion());
                EXPECT_EQ(version->x(), fullVersion->x());
                EXPECT_GE(fullVersion->y(), version->geometry().bottom());
                EXPECT_TRUE(box->rect().contains(fullVersion->geometry()));
            }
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

TEST_F(MainWindowTest, TheStatusBarSaysOnceThatTheLogsOldestLinesGo)
{
    LogDocument* document = window->document();
    for (int from = 0; from < LogDocument::MAX_LINES; from += 1000) {
        document->beginAppending();
        for (int i = from; i < from + 1000; ++i)
            document->appendLine(QStringLiteral("guest : line %1").arg(i), Qt::black);
        document->endAppending();
    }
    EXPECT_EQ(QStringLiteral("ﾚﾃﾞｨ"), pane("messagePane")->text());
    document->appendLine(QStringLiteral("guest : one more"), Qt::black);
    EXPECT_EQ(QStringLiteral("ログが 100000 行を超えたので、古い行から消しています"), pane("messagePane")->text());
    EXPECT_EQ(LogDocument::MAX_LINES - LogDocument::DROPPED_LINES, int(logLines().size()));
}

TEST_F(MainWindowTest, LogFollowsNewLinesWhileTheReaderIsAtItsEnd)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    QScrollBar* bar = log()->verticalScrollBar();
    int received = 0;
    // A block of lines from the server; returns once they are all in the log and laid out.
    const auto receive = [&](int lines) {
        const int rangeBefore = bar->maximum();
        std::string block = "OK\r\n";
        for (int i = 0; i < lines; ++i)
            block += "000000255\tguest2\tline " + std::to_string(++received) + "\r\n";
        ASSERT_TRUE(peer.Send(block + "END\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().size() == size_t(received); }, LoopbackPeer::WAIT_MS));
        if (rangeBefore > 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > rangeBefore; }, LoopbackPeer::WAIT_MS));
        }
    };
    const auto atTheEnd = [&] { return bar->value() == bar->maximum(); };

    // Three arrivals, more than a screenful in all: each time the newest line is in view.
    for (int arrival = 0; arrival < 3; ++arrival) {
        ASSERT_NO_FATAL_FAILURE(receive(20));
        EXPECT_TRUE(QTest::qWaitFor(atTheEnd, LoopbackPeer::WAIT_MS)) << bar->value() << " of " << bar->maximum();
    }
    ASSERT_GT(bar->maximum(), 0);

    // The reader selects a line and scrolls back: what arrives moves neither.
    QTextCursor selection(log()->document()->findBlockByNumber(10));
    selection.select(QTextCursor::LineUnderCursor);
    log()->setTextCursor(selection);
    bar->setValue(bar->maximum() / 2);
    const int readingAt = bar->value();
    ASSERT_NO_FATAL_FAILURE(receive(20));
    EXPECT_EQ(readingAt, bar->value());
    EXPECT_EQ(QStringLiteral("guest2 : line 11"), log()->textCursor().selectedText());

    // Back at the end, the log follows again.
    bar->setValue(bar->maximum());
    ASSERT_NO_FATAL_FAILURE(receive(20));
    EXPECT_TRUE(QTest::qWaitFor(atTheEnd, LoopbackPeer::WAIT_MS)) << bar->value() << " of " << bar->maximum();
}

// A dark desktop palette for as long as it lives.
class DarkDesktop {
public:
    static constexpr QRgb WINDOW = 0xFF353535;
    static constexpr QRgb BASE = 0xFF2A2A2A;
    static constexpr QRgb TEXT = 0xFFE6E6E6;

    DarkDesktop()
    {
        QPalette dark(QColor::fromRgb(WINDOW));
        dark.setColor(QPalette::Base, QColor::fromRgb(BASE));
        dark.setColor(QPalette::Text, QColor::fromRgb(TEXT));
        dark.setColor(QPalette::WindowText, QColor::fromRgb(TEXT));
        QApplication::setPalette(dark);
    }
    ~DarkDesktop() { QApplication::setPalette(m_saved); }
    DarkDesktop(const DarkDesktop&) = delete;
    DarkDesktop& operator=(const DarkDesktop&) = delete;

private:
    QPalette m_saved = QApplication::palette();
};

TEST_F(MainWindowTest, LogIsAWhitePageWithBlackTextOnADarkDesktop)
{
    DarkDesktop desktop;
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Text without a colour of its own, as a saved log may hold.
    QTextCursor(log()->document()).insertText(QStringLiteral("no colour of its own\n"));

    const QImage page = log()->viewport()->grab().toImage();
    EXPECT_EQ(QColor(Qt::white).rgb(), page.pixel(1, page.height() - 2));
    EXPECT_EQ(QColor(Qt::black).rgb(), log()->palette().color(QPalette::Text).rgb());
    // Somewhere in that text the pen's own black is drawn.
    bool blackDrawn = false;
    for (int y = 0; y < page.height() && !blackDrawn; ++y) {
        for (int x = 0; x < page.width() && !blackDrawn; ++x)
            blackDrawn = page.pixel(x, y) == QColor(Qt::black).rgb();
    }
    EXPECT_TRUE(blackDrawn);

    // The rest of the window follows the desktop.
    EXPECT_EQ(DarkDesktop::BASE, field()->palette().color(QPalette::Base).rgb());
    EXPECT_EQ(DarkDesktop::WINDOW, sendBar()->palette().color(QPalette::Window).rgb());
}

TEST_F(MainWindowTest, FieldsTheLogAndTheSwatchHaveAccessibleNames)
{
    const auto accessible = [](QWidget* widget, QAccessible::Text text) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
        return interface ? interface->text(text) : QStringLiteral("(none)");
    };
    ConnectDialog* dialog = window->session()->connectDialog();
    const struct {
        QWidget* widget;
        QString name;
        bool described;
    } cases[] = {
        {dialog->findChild<QLineEdit*>(QStringLiteral("host")), QStringLiteral("ホスト名"), false},
        {dialog->findChild<QLineEdit*>(QStringLiteral("port")), QStringLiteral("ポート番号"), false},
        {dialog->findChild<QLineEdit*>(QStringLiteral("handle")), QStringLiteral("ハンドル名"), false},
        {dialog->findChild<ColorSwatch*>(), QStringLiteral("色"), true},
        {field(), QStringLiteral("送信する行"), false},
        {log(), QStringLiteral("チャットのログ"), true},
    };
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.widget) << c.name.toStdString();
        EXPECT_EQ(c.name, accessible(c.widget, QAccessible::Name));
        if (c.described) {
            EXPECT_FALSE(accessible(c.widget, QAccessible::Description).isEmpty()) << c.name.toStdString();
        }
    }
    // The swatch tells the chosen colour.
    dialog->setColour(QColor(255, 128, 0));
    EXPECT_EQ(QStringLiteral("赤 255、緑 128、青 0"), accessible(dialog->findChild<ColorSwatch*>(), QAccessible::Description));
}

TEST_F(MainWindowTest, ASecondStartRestoresWhatTheFirstRunLeft)
{
    // A first run finds no settings and looks as the program is made.
    EXPECT_EQ(QSize(640, 480), window->size());
    EXPECT_EQ(Qt::BottomDockWidgetArea, window->dockWidgetArea(sendBar()));
    EXPECT_FALSE(sendBar()->isFloating());
    EXPECT_EQ(QString(), window->session()->connectDialog()->host());
    EXPECT_EQ(QString(), window->session()->connectDialog()->handle());
    EXPECT_EQ(QColor(Qt::black).rgb(), window->session()->connectDialog()->colour().rgb());

    // The user chooses a colour (adding a custom one), connects, makes the window larger and
    // moves it, floats the send bar, and quits.
    const QColor chosen(200, 0, 100);
    const QColor custom(12, 34, 56);
    LoopbackPeer peer;
    {
        ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) {
            ModalAnswer<QColorDialog> pick([&](QColorDialog* colours) {
                QColorDialog::setCustomColor(3, custom);  // as its "add to custom colours" does
                colours->setCurrentColor(chosen);
                colours->accept();
            });
            dialog->findChild<QPushButton*>(QStringLiteral("colour"))->click();
            dialog->findChild<QCheckBox*>(QStringLiteral("tls"))->setChecked(true);
            fillInConnectDialog(dialog, peer.Port(), QStringLiteral("あかね"));
        });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_EQ(1, fillIn.count());
    }
    const QRect geometry(30, 40, 700, 520);
    window->setGeometry(geometry);
    sendBar()->setFloating(true);
    window->close();

    // The next start (the same settings, new objects) brings them back.
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(geometry, window->geometry());
    EXPECT_TRUE(sendBar()->isFloating());
    EXPECT_TRUE(sendBar()->isVisible());
    ConnectDialog* dialog = window->session()->connectDialog();
    EXPECT_EQ(QStringLiteral("127.0.0.1"), dialog->host());
    EXPECT_EQ(QStringLiteral("あかね"), dialog->handle());
    EXPECT_EQ(chosen.rgb(), dialog->colour().rgb());
    EXPECT_TRUE(dialog->usesTls());
    // The port is offered with the host; the custom colour is there.
    ModalAnswer<ConnectDialog> look([&](ConnectDialog* up) {
        EXPECT_EQ(QString::number(peer.Port()), up->findChild<QLineEdit*>(QStringLiteral("port"))->text());
        ModalAnswer<QColorDialog> colours([&](QColorDialog* shown) {
            EXPECT_EQ(custom.rgb(), QColorDialog::customColor(3).rgb());
            EXPECT_EQ(QColor(Qt::white).rgb(), QColorDialog::customColor(2).rgb());
            shown->reject();
        });
        up->findChild<QPushButton*>(QStringLiteral("colour"))->click();
        EXPECT_EQ(1, colours.count());
        up->reject();
    });
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
    EXPECT_EQ(1, look.count());
}
