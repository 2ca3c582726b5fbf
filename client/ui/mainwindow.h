// Brisko's one window: the chat log fills it, the send bar sits docked below the log and the
// status bar at the very bottom. Its menus reach the chat session's connect and disconnect commands,
// the bars and the about box; keys without menu items start a new log, open and save it as RTF,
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
class SendBar;
class StatusBar;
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
    // place and the connect dialog's values.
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

private:
    struct MenuItem {
        QString menu;
        QAction* action;
    };

    void createActions();
    void createMenus();
    void createSendBar();
    void createStatusBar();
    void readSettings();
    void writeSettings() const;

    bool saveFile(const QString& path);
    QString askFileName(bool forSaving);
    void addRecentFile(const QString& path);
    void updateViewMenuChecks();
    QLineEdit* focusedField() const;
    bool isActiveHere() const;

    LogDocument* m_document;
    ChatView* m_chatView;
    ChatSession* m_session;
    SendBar* m_sendBar = nullptr;
    StatusBar* m_statusBar = nullptr;
    FindDialog* m_findDialog = nullptr;
    QList<MenuItem> m_menuItems;
    QAction* m_sendBarAction = nullptr;
    QAction* m_statusBarAction = nullptr;
    QStringList m_recentFiles;
};
