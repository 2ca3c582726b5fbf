#include "chatview.h"

#include "whitepage.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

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
// stays too); scrolled to the end again, they follow again. While a large log is still being laid
// out (an opened file), the range is only an estimate, and showing its end would lay the whole log
// out at once: the view goes there once the last line has its place.
void ChatView::followTheEnd()
{
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followsEnd = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followsEnd && document()->lastBlock().layout()->lineCount() > 0)
            bar->setValue(maximum);
    });
}
