#include "mainwindow.h"

#include "aboutbox.h"
#include "chatsession.h"
#include "chatview.h"
#include "finddialog.h"
#include "logdocument.h"
#include "messagebox.h"
#include "nativepath.h"
#include "posts.h"
#include "program.h"
#include "replyparser.h"
#include "rosterdock.h"
#include "sendbar.h"
#include "singlelineedit.h"
#include "statusbar.h"
#include "typingredirect.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace {

const QString RECENT_FILE_SECTION = QStringLiteral("Recent File List");
const QString RECENT_FILE_ENTRY = QStringLiteral("File%1");
constexpr int RECENT_FILE_COUNT = 4;
// The window's size and place, and where its send bar is (docked or floating, and where).
const QString WINDOW_SECTION = QStringLiteral("Window");
const QString GEOMETRY_ENTRY = QStringLiteral("Geometry");
const QString STATE_ENTRY = QStringLiteral("State");
constexpr int DEFAULT_WIDTH = 640;
constexpr int DEFAULT_HEIGHT = 480;
// The choices of the 表示 menu beyond the bars: the roster wanted (at first it is), the times on the
// lines (at first they are not).
const QString VIEW_SECTION = QStringLiteral("View");
const QString ROSTER_ENTRY = QStringLiteral("Roster");
const QString TIMES_ENTRY = QStringLiteral("Times");
const char16_t ROSTER_ITEM[] = u"ログイン中のメンバー(&L)";

// The wait cursor while it lives: reading or writing a large log takes a while.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      m_document(new LogDocument(this)),
      m_chatView(new ChatView(this)),
      m_session(new ChatSession(m_document, this, this))
{
    setWindowTitle(Program::name());
    setWindowIcon(Program::icon());
    m_chatView->setDocument(m_document->textDocument());
    setCentralWidget(m_chatView);

    createActions();
    createMenus();
    createSendBar();
    createStatusBar();
    createRosterDock();
    resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    readSettings();

    ChatConnection* connection = m_session->connection();
    connect(connection, &ChatConnection::stateChanged, this, &MainWindow::showConnectionState);
    connect(connection, &ChatConnection::recordReceived, this, &MainWindow::alertOnRecord);
    connect(m_document, &LogDocument::oldestLinesDropped, this, [this] {
        m_statusBar->showNotice(QStringLiteral("ログが %1 行を超えたので、古い行から消しています").arg(LogDocument::MAX_LINES));
    });
    connect(connection, &ChatConnection::rosterReceived, this, &MainWindow::showRoster);
    connect(connection, &ChatConnection::rosterNotOffered, this, &MainWindow::noteRosterNotOffered);
}

MainWindow::~MainWindow()
{
    // QWidget's destructor hides the bar after this class has gone: its signal must not reach us.
    m_sendBar->disconnect(this);
    // Children are deleted in the order they were made, the log document before the view that
    // shows it: the view lets go of the document first.
    m_chatView->setDocument(nullptr);
}

ChatView* MainWindow::chatView() const
{
    return m_chatView;
}

LogDocument* MainWindow::document() const
{
    return m_document;
}

ChatSession* MainWindow::session() const
{
    return m_session;
}

// Every command of the window, in menu order: the popup that shows its item, the item's text, the
// prompt that the message pane shows while the item is highlighted, and its keys. Commands without
// a popup have keys only.
void MainWindow::createActions()
{
    struct Command {
        const char16_t* menu;
        const char16_t* text;
        const char16_t* prompt;  // none: the message pane stays blank
        const char* keys;        // portable key texts, separated by "; "
        void (MainWindow::*run)();
        QAction* MainWindow::*checkMark;  // the item's check mark shows whether its choice is on
    };
    const Command commands[] = {
        {u"ﾌｧｲﾙ(&F)", u"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", u"ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示", "",
         &MainWindow::closeWindow, nullptr},
        {u"接続(&C)", u"サーバーに接続する(&C)", nullptr, "", &MainWindow::connectToServer, nullptr},
        {u"接続(&C)", u"切断する(&D)", nullptr, "", &MainWindow::disconnectFromServer, nullptr},
        {u"接続(&C)", u"クライアント証明書(&K)...", u"暗号化 (TLS) の接続で示す証明書と秘密鍵を選ぶ", "",
         &MainWindow::chooseClientCertificate, nullptr},
        {u"表示(&V)", u"ﾂｰﾙ ﾊﾞｰ(&T)", u"ﾂｰﾙ ﾊﾞｰの 表示/非表示", "", &MainWindow::toggleSendBar,
         &MainWindow::m_sendBarAction},
        {u"表示(&V)", u"ｽﾃｰﾀｽ ﾊﾞｰ(&S)", u"ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示", "", &MainWindow::toggleStatusBar,
         &MainWindow::m_statusBarAction},
        {u"表示(&V)", ROSTER_ITEM, u"ログイン中のメンバーの 表示/非表示 (サーバーが知らせるとき)", "",
         &MainWindow::toggleRoster, &MainWindow::m_rosterAction},
        {u"表示(&V)", u"時刻を表示(&M)", u"これから届く行の前に、届いた時刻 (時:分) を付ける", "",
         &MainWindow::toggleTimes, &MainWindow::m_timesAction},
        {u"ﾍﾙﾌﾟ(&H)", u"Brisko のﾊﾞｰｼﾞｮﾝ情報(&A)...", u"ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示", "",
         &MainWindow::about, nullptr},
        {nullptr, u"新規作成(&N)", nullptr, "Ctrl+N", &MainWindow::newFile, nullptr},
        {nullptr, u"開く(&O)...", nullptr, "Ctrl+O", &MainWindow::open, nullptr},
        {nullptr, u"上書き保存(&S)", nullptr, "Ctrl+S", &MainWindow::save, nullptr},
        {nullptr, u"元に戻す(&U)", nullptr, "Ctrl+Z; Alt+Backspace", &MainWindow::undo, nullptr},
        {nullptr, u"切り取り(&T)", nullptr, "Ctrl+X; Shift+Del", &MainWindow::cut, nullptr},
        {nullptr, u"コピー(&C)", nullptr, "Ctrl+C; Ctrl+Ins", &MainWindow::copy, nullptr},
        {nullptr, u"貼り付け(&P)", nullptr, "Ctrl+V; Shift+Ins", &MainWindow::paste, nullptr},
        {nullptr, u"すべて選択(&A)", nullptr, "Ctrl+A", &MainWindow::selectAll, nullptr},
        {nullptr, u"検索(&F)...", nullptr, "Ctrl+F", &MainWindow::find, nullptr},
        {nullptr, u"次を検索", nullptr, "F3", &MainWindow::findNext, nullptr},
    };
    for (const Command& command : commands) {
        auto* action = new QAction(QString::fromUtf16(command.text), this);
        if (command.prompt)
            action->setStatusTip(QString::fromUtf16(command.prompt));
        action->setShortcuts(QKeySequence::listFromString(QLatin1String(command.keys)));
        connect(action, &QAction::triggered, this, command.run);
        if (command.checkMark) {
            action->setCheckable(true);
            this->*command.checkMark = action;
        }
        if (command.menu)
            m_menuItems.append({QString::fromUtf16(command.menu), action});
        else
            addAction(action);  // keys only, while this window is the active one
    }
}

void MainWindow::createMenus()
{
    QMenu* menu = nullptr;
    for (const MenuItem& item : std::as_const(m_menuItems)) {
        if (!menu || menu->title() != item.menu) {
            menu = menuBar()->addMenu(item.menu);
            connect(menu, &QMenu::hovered, this,
                    [this](QAction* action) { m_statusBar->showPrompt(action->statusTip()); });
            connect(menu, &QMenu::aboutToHide, this, [this] { m_statusBar->showIdleMessage(); });
        }
        menu->addAction(item.action);
    }
}

void MainWindow::createSendBar()
{
    m_sendBar = new SendBar(this);
    // The bar's allowed areas bind only the user's dragging: the window docks it itself.
    addDockWidget(Qt::BottomDockWidgetArea, m_sendBar);
    connect(m_sendBar, &SendBar::chatTextEntered, this, [this](const QString& text) {
        // Text not taken (not logged in, or the user chose not to send it) stays in the field.
        if (m_session->sendChatText(text))
            m_sendBar->clearField();
    });
    // What is typed while reading the log is meant for the field.
    new TypingRedirect(m_chatView, m_sendBar->field(), this);
    // Closing the floating bar hides it, which clears the check mark.
    connect(m_sendBar, &QDockWidget::visibilityChanged, this, &MainWindow::updateViewMenuChecks);
}

void MainWindow::createStatusBar()
{
    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    updateViewMenuChecks();
}

// Right of the log, hidden until a server tells who is logged in: before that the window is as it
// always was.
void MainWindow::createRosterDock()
{
    m_rosterDock = new RosterDock(this);
    addDockWidget(Qt::RightDockWidgetArea, m_rosterDock);
    m_rosterDock->hide();
    connect(m_rosterDock, &RosterDock::closedByUser, this, [this] {
        m_rosterWanted = false;
        updateRoster();
    });
}

// What an earlier run left; a first run finds nothing and keeps the window as created: 640 by
// 480 with the send bar docked at the bottom.
void MainWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(RECENT_FILE_SECTION);
    for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
        const QString path = settings.value(RECENT_FILE_ENTRY.arg(i)).toString();
        if (!path.isEmpty())
            m_recentFiles.append(path);
    }
    settings.endGroup();

    settings.beginGroup(WINDOW_SECTION);
    restoreGeometry(settings.value(GEOMETRY_ENTRY).toByteArray());
    restoreState(settings.value(STATE_ENTRY).toByteArray());
    settings.endGroup();
    // The bar's place is kept, not its being hidden: the program starts with it shown.
    if (m_sendBar->isHidden())
        m_sendBar->show();

    settings.beginGroup(VIEW_SECTION);
    m_rosterWanted = settings.value(ROSTER_ENTRY, true).toBool();
    m_session->setShowsTimes(settings.value(TIMES_ENTRY, false).toBool());
    settings.endGroup();
    // The roster's place is kept; it shows once a server tells who is logged in.
    updateRoster();
    updateViewMenuChecks();

    m_session->readSettings(settings);
}

void MainWindow::writeSettings() const
{
    QSettings settings;
    settings.beginGroup(RECENT_FILE_SECTION);
    for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
        if (i <= m_recentFiles.size())
            settings.setValue(RECENT_FILE_ENTRY.arg(i), m_recentFiles.at(i - 1));
        else
            settings.remove(RECENT_FILE_ENTRY.arg(i));
    }
    settings.endGroup();

    settings.beginGroup(WINDOW_SECTION);
    settings.setValue(GEOMETRY_ENTRY, saveGeometry());
    settings.setValue(STATE_ENTRY, saveState());
    settings.endGroup();

    settings.beginGroup(VIEW_SECTION);
    settings.setValue(ROSTER_ENTRY, m_rosterWanted);
    settings.setValue(TIMES_ENTRY, m_session->showsTimes());
    settings.endGroup();

    m_session->writeSettings(settings);
}

bool MainWindow::event(QEvent* event)
{
    // The menus write their prompts into the message pane themselves; the status bar's own
    // temporary message would hide the panes.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The log never counts as changed (lines arrive, the user does not edit), so there is nothing
    // to ask before closing. What is kept for the next run is written back.
    writeSettings();
    QMainWindow::closeEvent(event);
}

void MainWindow::closeWindow()
{
    close();
}

// Ctrl+N: an empty log; the connection, the prompt and the status bar stay as they are.
void MainWindow::newFile()
{
    m_document->clear();
}

void MainWindow::open()
{
    const QString path = askFileName(false);
    if (!path.isEmpty())
        openFile(path);
}

// Ctrl+S: into the file the log came from or was saved to, else into one the user names.
void MainWindow::save()
{
    const QString path = m_document->filePath().isEmpty() ? askFileName(true) : m_document->filePath();
    if (!path.isEmpty())
        saveFile(path);
}

bool MainWindow::openFile(const QString& path)
{
    // The path may keep bytes of a name that is not UTF-8, which QFileInfo would not.
    const QString fullPath = NativePath::absolute(path);
    QString error;
    bool loaded;
    {
        const WaitCursor busy;
        // Between the parts of a large file the window paints and the chat goes on; what the user
        // types or clicks meanwhile waits until the file is in.
        loaded = m_document->load(fullPath, &error,
                                  [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    }
    if (!loaded) {
        showMessageBox(this, QMessageBox::Warning, Program::name(), error);
        return false;
    }
    if (m_document->loadedPartly())
        showMessageBox(this, QMessageBox::Warning, Program::name(),
                       QStringLiteral("ファイルが大きすぎるため、初めの一部だけを開きました。"));
    addRecentFile(fullPath);
    return true;
}

bool MainWindow::saveFile(const QString& path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    QString error;
    bool saved;
    {
        const WaitCursor busy;
        saved = m_document->save(fullPath, &error);
    }
    if (!saved) {
        showMessageBox(this, QMessageBox::Warning, Program::name(), error);
        return false;
    }
    addRecentFile(fullPath);
    return true;
}

QString MainWindow::askFileName(bool forSaving)
{
    QFileDialog dialog(this);
    dialog.setNameFilter(QStringLiteral("すべてのﾌｧｲﾙ (*)"));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!m_document->filePath().isEmpty())
        dialog.selectFile(m_document->filePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The most recent first, each file once, four at most.
void MainWindow::addRecentFile(const QString& path)
{
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > RECENT_FILE_COUNT)
        m_recentFiles.removeLast();
}

void MainWindow::connectToServer()
{
    // Once the connect dialog has closed, the user goes on in the send field.
    if (m_session->connectToServer() && !m_sendBar->isHidden())
        m_sendBar->field()->setFocus();
}

void MainWindow::disconnectFromServer()
{
    m_session->disconnectFromServer();
}

void MainWindow::chooseClientCertificate()
{
    m_session->chooseClientCertificate();
}

void MainWindow::toggleSendBar()
{
    m_sendBar->setVisible(m_sendBar->isHidden());
    updateViewMenuChecks();
}

void MainWindow::toggleStatusBar()
{
    m_statusBar->setVisible(m_statusBar->isHidden());
    updateViewMenuChecks();
}

void MainWindow::toggleRoster()
{
    m_rosterWanted = !m_rosterWanted;
    updateRoster();
}

void MainWindow::toggleTimes()
{
    m_session->setShowsTimes(!m_session->showsTimes());
    updateViewMenuChecks();
}

void MainWindow::updateViewMenuChecks()
{
    if (m_sendBarAction && m_sendBar)
        m_sendBarAction->setChecked(!m_sendBar->isHidden());
    if (m_statusBarAction && m_statusBar)
        m_statusBarAction->setChecked(!m_statusBar->isHidden());
    m_timesAction->setChecked(m_session->showsTimes());
}

void MainWindow::showRoster(const QList<Member>& members)
{
    m_rosterOffer = RosterOffer::Offered;
    m_rosterDock->showMembers(members);
    updateRoster();
}

void MainWindow::noteRosterNotOffered()
{
    m_rosterOffer = RosterOffer::NotOffered;
    m_rosterDock->clearMembers();
    updateRoster();
}

void MainWindow::updateRoster()
{
    const bool offered = m_rosterOffer == RosterOffer::Offered;
    m_rosterAction->setEnabled(offered);
    const QString item = QString::fromUtf16(ROSTER_ITEM);
    m_rosterAction->setText(m_rosterOffer == RosterOffer::NotOffered ? item + QStringLiteral(" (このサーバーにはありません)")
                                                                    : item);
    m_rosterDock->setVisible(m_rosterWanted && offered);
    m_rosterAction->setChecked(m_rosterWanted && offered);
}

void MainWindow::about()
{
    AboutBox box(this);
    box.exec();
}

// The edit keys act on the text field that has the focus. Elsewhere they act on the log, which is
// read-only: it copies and selects, and has nothing to undo, cut or paste.
QLineEdit* MainWindow::focusedField() const
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return field && !field->isReadOnly() ? field : nullptr;
}

void MainWindow::undo()
{
    if (QLineEdit* field = focusedField())
        field->undo();
}

void MainWindow::cut()
{
    if (QLineEdit* field = focusedField())
        field->cut();
}

void MainWindow::copy()
{
    if (QLineEdit* field = focusedField())
        field->copy();
    else
        m_chatView->copy();
}

void MainWindow::paste()
{
    if (QLineEdit* field = focusedField())
        field->paste();
}

void MainWindow::selectAll()
{
    if (QLineEdit* field = focusedField())
        field->selectAll();
    else
        m_chatView->selectAll();
}

// Ctrl+F: the find dialog, with the log's selection as the text to find when it is one line.
void MainWindow::find()
{
    if (!m_findDialog)
        m_findDialog = new FindDialog(m_chatView, this);
    const QString selection = m_chatView->textCursor().selectedText();
    if (!selection.isEmpty() && !selection.contains(QChar::ParagraphSeparator))
        m_findDialog->setFindText(selection);
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

// F3: the next occurrence of what was found last; the find dialog when nothing was.
void MainWindow::findNext()
{
    if (m_findDialog && !m_findDialog->findText().isEmpty())
        m_findDialog->findNext();
    else
        find();
}

void MainWindow::showConnectionState(ChatConnection::State state)
{
    m_statusBar->showConnectionState(state);
    m_statusBar->showEncryption(m_session->connection()->encryptionDescription());
    switch (state) {
    case ChatConnection::State::LoggedIn:
        m_sendBar->setPromptName(keptHandleName(m_session->connection()->handle()));
        break;
    case ChatConnection::State::Disconnected:
    case ChatConnection::State::Reconnecting:
        m_sendBar->setPromptName(QString());
        // Who was there is not known any more; the next login's roster tells it again.
        m_rosterDock->clearMembers();
        break;
    case ChatConnection::State::Connecting:
        break;
    }
}

// Someone else's line while the user works in another program: the window asks for attention
// (the taskbar entry flashes) and never takes the focus.
void MainWindow::alertOnRecord(const Reply& record)
{
    if (!isActiveHere() && !m_session->connection()->isOwnName(record.name))
        QApplication::alert(this);
}

// Whether the active window is this one or one of its own: the floating send bar, a box or a
// dialog over it.
bool MainWindow::isActiveHere() const
{
    for (QWidget* window = QApplication::activeWindow(); window; window = window->parentWidget()) {
        if (window == this)
            return true;
    }
    return false;
}
