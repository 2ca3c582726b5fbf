/*
 * Searches the text of a QTextEdit owned elsewhere and selects the match there. The text field's
 * changes switch the search button on and off, and the button runs findNext(), which reads the
 * options afresh each time. The search goes on from the log's own cursor, so repeated calls step
 * from match to match, and it wraps round once at the end.
 */
#include "finddialog.h"

#include "dialogframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

FindDialog::FindDialog(QTextEdit* log, QWidget* parent)
    : QDialog(parent, DIALOG_FRAME),
      m_log(log),
      m_text(new QLineEdit(this)),
      m_wholeWords(new QCheckBox(QStringLiteral("単語単位で探す(&W)"), this)),
      m_caseSensitive(new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this)),
      m_up(new QRadioButton(QStringLiteral("上へ(&U)"), this)),
      m_findNextButton(new QPushButton(QStringLiteral("次を検索(&F)"), this))
{
    setWindowTitle(QStringLiteral("検索"));
    m_text->setObjectName(QStringLiteral("findText"));
    m_wholeWords->setObjectName(QStringLiteral("wholeWords"));
    m_caseSensitive->setObjectName(QStringLiteral("caseSensitive"));
    m_up->setObjectName(QStringLiteral("up"));
    auto* label = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
    label->setBuddy(m_text);

    auto* down = new QRadioButton(QStringLiteral("下へ(&D)"), this);
    down->setObjectName(QStringLiteral("down"));
    // One direction is chosen from the start; findNext() asks only m_up, so anything else means
    // down.
    down->setChecked(true);
    auto* direction = new QGroupBox(QStringLiteral("検索する方向"), this);
    auto* directionLayout = new QHBoxLayout(direction);
    // The layout moves both radio buttons into the group box; sharing that parent makes them
    // exclude each other.
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(down);

    // Cancel comes with Qt's Japanese text.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->addButton(m_findNextButton, QDialogButtonBox::ActionRole);
    // Otherwise Cancel would become the default button while it has the focus, and Enter would
    // close the dialog instead of searching.
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    m_findNextButton->setDefault(true);
    // The field starts empty and textChanged comes only with a change, so the first state is set
    // here.
    m_findNextButton->setEnabled(false);

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(label);
    textRow->addWidget(m_text);
    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(m_wholeWords);
    checks->addWidget(m_caseSensitive);
    options->addLayout(checks);
    options->addWidget(direction);
    auto* left = new QVBoxLayout;
    left->addLayout(textRow);
    left->addLayout(options);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_text, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_findNextButton->setEnabled(!text.isEmpty()); });
    connect(m_findNextButton, &QPushButton::clicked, this, &FindDialog::findNext);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString FindDialog::findText() const
{
    return m_text->text();
}

void FindDialog::setFindText(const QString& text)
{
    // A changed text also updates the search button through textChanged; selecting it lets typing
    // replace it.
    m_text->setText(text);
    m_text->selectAll();
}

bool FindDialog::findNext()
{
    const QString text = m_text->text();
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (m_wholeWords->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (m_caseSensitive->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (m_up->isChecked())
        flags |= QTextDocument::FindBackward;

    // A match moves the log's cursor and selects the text; a failure leaves both as they were.
    if (m_log->find(text, flags))
        return true;
    // Once more from the other end of the log.
    QTextCursor from(m_log->document());
    // Upward searches restart at the end, downward ones at the start. This pass covers the whole
    // log, so a sole match already selected is found again, and the beep means that the text
    // occurs nowhere.
    from.movePosition(m_up->isChecked() ? QTextCursor::End : QTextCursor::Start);
    const QTextCursor found = m_log->document()->find(text, from, flags);
    if (found.isNull()) {
        QApplication::beep();
        return false;
    }
    // Searching the document only returns a cursor; the log shows the match once it is given that
    // cursor.
    m_log->setTextCursor(found);
    m_log->ensureCursorVisible();
    return true;
}
