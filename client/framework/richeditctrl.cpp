/*
 * Turns rich edit calls and EM_ messages into operations on a QTextEdit, which may belong to
 * another window wrapper. Each operation fetches the widget through GetTextEdit and does nothing,
 * or returns FALSE or 0, when there is none. WindowProc unpacks message parameters and calls the
 * same public methods, so both routes behave alike. ShareWidget borrows a widget and must let go
 * of it before this object dies.
 */
#include "richeditctrl.h"

#include "cp932.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// CR LF and a lone CR are one line break; Qt makes a paragraph of every LF.
QString WithLineFeeds(const QString& text)
{
    QString result = text;
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QColor ColorOf(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QTextCharFormat FormatOf(const CHARFORMAT& cf)
{
    QTextCharFormat format;
    // Without the mask bit no foreground property is set, and merging the format then leaves the
    // existing colour alone.
    if (cf.dwMask & CFM_COLOR) {
        if (cf.dwEffects & CFE_AUTOCOLOR)
            format.clearForeground();
        else
            format.setForeground(ColorOf(cf.crTextColor));
    }
    return format;
}

}  // namespace

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

CRichEditCtrl::~CRichEditCtrl()
{
    // Drops the connection whose lambda holds this, and leaves no borrowed widget in m_pWidget for
    // the base destructor.
    ShareWidget(nullptr);
}

QTextEdit* CRichEditCtrl::GetTextEdit() const
{
    // Null both when there is no widget and when it is not a QTextEdit.
    return qobject_cast<QTextEdit*>(m_pWidget);
}

void CRichEditCtrl::ShareWidget(QWidget* widget)
{
    // m_bShared tells a borrowed widget from the control's own: only a borrowed one is let go
    // here, and a control that has its own keeps it and ignores the request below.
    if (m_bShared) {
        QObject::disconnect(m_sharedGone);
        m_pWidget = nullptr;
        m_bShared = false;
    }
    if (!widget || m_pWidget)
        return;
    // Not attached: the widget's events and identity stay with the wrapper that owns it.
    m_pWidget = widget;
    m_bShared = true;
    // Should the owner destroy the widget first, the pointer is cleared instead of left dangling.
    m_sharedGone = QObject::connect(widget, &QObject::destroyed, [this] {
        m_pWidget = nullptr;
        m_bShared = false;
    });
}

void CRichEditCtrl::SetSel(long nStart, long nEnd)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit)
        return;
    QTextCursor cursor = edit->textCursor();
    const int length = int(GetTextLength());
    // Any negative start drops the selection and moves to the end, whatever nEnd is.
    if (nStart < 0) {
        cursor.movePosition(QTextCursor::End);
    } else {
        // Both ends are clamped because QTextCursor refuses positions outside the document. With
        // 10 characters, SetSel(3, 50) selects 3 to 10.
        const int anchor = qMin(int(nStart), length);
        const int position = nEnd < 0 ? length : qMin(int(nEnd), length);
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
    }
    edit->setTextCursor(cursor);
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf)
{
    cf.cbSize = sizeof(CHARFORMAT);
    QTextEdit* edit = GetTextEdit();
    if (!edit)
        return FALSE;
    // On an empty selection this sets the insertion point's format only.
    edit->mergeCurrentCharFormat(FormatOf(cf));
    return TRUE;
}

void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit)
        return;
    QTextDocument* document = edit->document();
    // Turning undo off also clears the existing undo stack, so a call without bCanUndo discards
    // earlier steps too.
    const bool undoWasOn = document->isUndoRedoEnabled();
    if (!bCanUndo)
        document->setUndoRedoEnabled(false);
    QTextCursor cursor = edit->textCursor();
    cursor.insertText(WithLineFeeds(AfxToUnicode(CString(lpszNewText))));
    // textCursor() gave a copy, so the moved caret has to be handed back to the widget.
    edit->setTextCursor(cursor);
    document->setUndoRedoEnabled(undoWasOn);
}

void CRichEditCtrl::SetModify(BOOL bModified)
{
    if (QTextEdit* edit = GetTextEdit())
        edit->document()->setModified(bModified != FALSE);
}

BOOL CRichEditCtrl::GetModify() const
{
    QTextEdit* edit = GetTextEdit();
    return edit && edit->document()->isModified();
}

BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit)
        return FALSE;
    edit->setReadOnly(bReadOnly != FALSE);
    // Read-only text can still be selected and copied with the keyboard.
    if (bReadOnly)
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return TRUE;
}

long CRichEditCtrl::GetTextLength() const
{
    QTextEdit* edit = GetTextEdit();
    // The document counts a closing paragraph separator that is not part of the text.
    return edit ? long(edit->document()->characterCount() - 1) : 0;
}

LRESULT CRichEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case EM_SETREADONLY:
        return SetReadOnly(BOOL(wParam));
    case EM_SETMODIFY:
        SetModify(BOOL(wParam));
        return 0;
    case EM_GETMODIFY:
        return GetModify();
    case EM_REPLACESEL:
        ReplaceSel(reinterpret_cast<LPCTSTR>(lParam), BOOL(wParam));
        return 0;
    case EM_SETSEL:
        // The start travels in an unsigned parameter; the signed cast turns it back into -1 when
        // that was sent.
        SetSel(long(std::intptr_t(wParam)), long(lParam));
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
