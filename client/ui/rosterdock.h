// Who is logged in: a dock beside the log with the names as the server keeps them, each in its
// user's colour on the log's white page, in order of login. Titled "ログイン中" with the count.
// The main window shows it while the server tells who is logged in and the user wants it.
#pragma once

#include "replyparser.h"

#include <QDockWidget>

class QListWidget;

class RosterDock : public QDockWidget {
    Q_OBJECT

public:
    explicit RosterDock(QWidget* parent = nullptr);

    void showMembers(const QList<Member>& members);
    // Nobody known: no connection, or one whose roster has not come yet.
    void clearMembers();

signals:
    // The user closed the dock with its own close button.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidget* m_list;
};
