// Brisko's one window: the chat log fills it, the send bar sits docked below the log and the
// status bar at the very bottom; beside the log, who is logged in, once a server tells it. Its
// menus reach the chat session's connect and disconnect commands, the bars, the roster, the times
// on the lines and the about box; keys without menu items start a new log, open and save it as RTF,
// edit the field that has the focus, and find in the log. The title is "Brisko" alone, whatever
// file the log came from.
#pragma once

#include "chatconnection.h"

#include <QMainWindow>
#include <QStringList>

class ChatSession;
class ChatView;
class FindDialog;
class LogDocument;
class QLineEdit;
class RosterDock;
class SendBar;
class StatusBar;
struct Member;
struct Reply;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ChatView* chatView() const;
    LogDocument* document() const;
    ChatSession* session() const;

    // Opens an RTF file into the log and puts it first in the recent-file list. When it cannot be
    // opened, a box tells why and the log stays as it was.
    bool openFile(const QString& path);

protected:
    bool event(QEvent* event) override;
    // Writes the settings back: the recent-file list, the window's size and place, the send bar's
    // and the roster's place, whether the roster and the times are wanted, and the connect
    // dialog's values.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void closeWindow();
    void newFile();
    void open();
    void save();
    void connectToServer();
    void disconnectFromServer();
    void chooseClientCertificate();
    // The View menu's items: show a hidden bar, hide a shown one.
    void toggleSendBar();
    void toggleStatusBar();
    // The roster is wanted or not; it shows while a server tells who is logged in.
    void toggleRoster();
    // The arrival time before each line that arrives from now on.
    void toggleTimes();
    void about();
    void undo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void find();
    void findNext();
    void showConnectionState(ChatConnection::State state);
    void alertOnRecord(const Reply& record);
    void showRoster(const QList<Member>& members);
    void noteRosterNotOffered();

private:
    struct MenuItem {
        QString menu;
        QAction* action;
    };

    void createActions();
    void createMenus();
    void createSendBar();
    void createStatusBar();
    void createRosterDock();
    void readSettings();
    void writeSettings() const;

    bool saveFile(const QString& path);
    QString askFileName(bool forSaving);
    void addRecentFile(const QString& path);
    void updateViewMenuChecks();
    // Shows the roster while it is wanted and the server of the last answer tells it. Its menu item
    // is checked while it shows, and can be chosen once a server has told who is logged in; it
    // says when the server does not.
    void updateRoster();
    QLineEdit* focusedField() const;
    bool isActiveHere() const;

    LogDocument* m_document;
    ChatView* m_chatView;
    ChatSession* m_session;
    SendBar* m_sendBar = nullptr;
    StatusBar* m_statusBar = nullptr;
    RosterDock* m_rosterDock = nullptr;
    FindDialog* m_findDialog = nullptr;
    QList<MenuItem> m_menuItems;
    QAction* m_sendBarAction = nullptr;
    QAction* m_statusBarAction = nullptr;
    QAction* m_rosterAction = nullptr;
    QAction* m_timesAction = nullptr;
    // Whether the server tells who is logged in: not known before a first answer, then as the
    // last server answered (a server that refused keeps the roster hidden until one answers).
    enum class RosterOffer { Unknown, Offered, NotOffered };
    RosterOffer m_rosterOffer = RosterOffer::Unknown;
    bool m_rosterWanted = true;
    QStringList m_recentFiles;
};
