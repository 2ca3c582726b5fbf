#include "rosterdock.h"

#include "whitepage.h"

#include <QCloseEvent>
#include <QColor>
#include <QListWidget>
#include <QScrollBar>

namespace {

const QString TITLE = QStringLiteral("ログイン中");

// Wide enough for most names beside a log of the first run's 640 pixels; the user can widen it.
class MemberList : public QListWidget {
public:
    explicit MemberList(QWidget* parent) : QListWidget(parent) {}

    QSize sizeHint() const override
    {
        const int nameWidth = fontMetrics().horizontalAdvance(QString(10, QChar(0x3042)));  // "あ" ten times
        return QSize(nameWidth + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(),
                     QListWidget::sizeHint().height());
    }
};

}  // namespace

RosterDock::RosterDock(QWidget* parent) : QDockWidget(TITLE, parent), m_list(new MemberList(this))
{
    setObjectName(QStringLiteral("rosterDock"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // For reading: the names can be gone through by keyboard, nothing is selected.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAccessibleName(QStringLiteral("ログイン中のメンバー"));
    m_list->setAccessibleDescription(QStringLiteral("ログインしている人の名前。ログインした順に、その人の色で並びます"));
    useWhitePage(m_list);
    setWidget(m_list);
}

void RosterDock::showMembers(const QList<Member>& members)
{
    m_list->clear();
    for (const Member& member : members) {
        // An item's text is plain text: a name never reads as markup.
        auto* item = new QListWidgetItem(member.name, m_list);
        item->setForeground(QColor(member.colour.red, member.colour.green, member.colour.blue));
    }
    setWindowTitle(QStringLiteral("%1 (%2 人)").arg(TITLE).arg(members.size()));
}

void RosterDock::clearMembers()
{
    m_list->clear();
    setWindowTitle(TITLE);
}

void RosterDock::closeEvent(QCloseEvent* event)
{
    QDockWidget::closeEvent(event);
    if (event->isAccepted())
        emit closedByUser();
}
