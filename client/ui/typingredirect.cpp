#include "typingredirect.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Text a key puts in: letters, digits, punctuation, blanks; not Ctrl or Alt chords (Shift and the
// keypad do not count), not Enter, Tab, Backspace, Escape or Delete, whose text is a control
// character.
bool typesText(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key.modifiers() & chords || key.text().isEmpty())
        return false;
    for (const QChar c : key.text()) {
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    }
    return true;
}

}  // namespace

TypingRedirect::TypingRedirect(QWidget* from, QLineEdit* to, QObject* parent) : QObject(parent), m_to(to)
{
    from->installEventFilter(this);
}

bool TypingRedirect::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_to || !m_to->isVisible() || !m_to->isEnabled() ||
        m_to->isReadOnly())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!typesText(*key))
        return QObject::eventFilter(watched, event);
    // The field may be in a window of its own (the floating send bar).
    if (m_to->window() != QApplication::activeWindow())
        m_to->activateWindow();
    m_to->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    QApplication::sendEvent(m_to, &copy);
    return true;
}
