#include "chatview.h"

#include "whitepage.h"

#include <QScrollBar>

ChatView::ChatView(QWidget* parent) : QTextEdit(parent)
{
    // The log is for reading: its lines come from the server only. Its text can be selected
    // with the mouse and with Shift and the arrow keys, and copied.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAccessibleName(QStringLiteral("チャットのログ"));
    setAccessibleDescription(QStringLiteral("届いた行。送った人の名前、コロン、本文が、その人の色で並びます"));
    // As the saved RTF shows it.
    useWhitePage(this);
    followTheEnd();
}

// Each change of the log's height comes as a new range of the scroll bar: while the reader is at
// the end, the view goes to the new end. A reader who has scrolled back is not moved (a selection
// stays too); scrolled to the end again, they follow again.
void ChatView::followTheEnd()
{
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followsEnd = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followsEnd)
            bar->setValue(maximum);
    });
}
