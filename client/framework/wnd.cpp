/*
 * Binds a CWnd to a QWidget through two things that Attach sets: a property on the widget holding
 * the CWnd's address, which FromHandle reads back, and an event filter that passes the widget's
 * events to DispatchEvent. CreateFromWidget attaches a new widget and runs OnCreate; DestroyWindow
 * runs OnDestroy, undoes the link and deletes the widget. Either side may go first: a destroyed
 * widget leaves the CWnd without a window, and a destroyed CWnd detaches but does not delete its
 * widget.
 */
#include "wnd.h"

#include "app.h"
#include "cp932.h"
#include "modal.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

const char* const WND_PROPERTY = "afxWnd";
const char* const CONTROL_ID_PROPERTY = "afxControlId";

}  // namespace

// Carries the widget's events to its CWnd.
class AfxWndBridge : public QObject {
public:
    explicit AfxWndBridge(CWnd* wnd) : m_wnd(wnd) {}

protected:
    // Returning true keeps the event from the widget; false lets the widget handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_wnd->m_pWidget)
            return false;
        return m_wnd->DispatchEvent(event);
    }

private:
    CWnd* m_wnd;
};

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // The timers have no Qt parent, so the map owns them; one left running would call OnTimer on a
    // dead CWnd.
    for (auto& [id, timer] : m_timers)
        delete timer;
    m_timers.clear();
    Detach();
}

CWnd* CWnd::FromHandle(QWidget* widget)
{
    if (!widget)
        return nullptr;
    return reinterpret_cast<CWnd*>(widget->property(WND_PROPERTY).value<quintptr>());
}

BOOL CWnd::Attach(QWidget* widget)
{
    // A CWnd holds one widget at a time; a second is refused before anything is changed.
    if (!widget || m_pWidget)
        return FALSE;
    m_pWidget = widget;
    widget->setProperty(WND_PROPERTY, QVariant::fromValue(quintptr(this)));
    m_pBridge = new AfxWndBridge(this);
    widget->installEventFilter(m_pBridge);
    // Runs when the widget dies by itself, for instance with its parent. The bridge is the
    // connection's context, so it is deleted later here rather than in the middle of its own
    // callback.
    QObject::connect(widget, &QObject::destroyed, m_pBridge, [this] {
        m_pWidget = nullptr;
        m_pBridge->deleteLater();
        m_pBridge = nullptr;
    });
    return TRUE;
}

QWidget* CWnd::Detach()
{
    QWidget* widget = m_pWidget;
    if (widget) {
        widget->removeEventFilter(m_pBridge);
        // The property is cleared only while it still names this CWnd, so a link made by another
        // one survives.
        if (FromHandle(widget) == this)
            widget->setProperty(WND_PROPERTY, QVariant());
    }
    // This also drops the destroyed connection, so deleting the widget afterwards no longer
    // reaches this CWnd. The widget itself is left to the caller.
    delete m_pBridge;
    m_pBridge = nullptr;
    m_pWidget = nullptr;
    return widget;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    CWnd* control = pParent ? pParent->GetDlgItem(int(nID)) : nullptr;
    if (!control)
        return FALSE;
    if (control == this)
        return TRUE;
    // Read before Detach, which sets the control's pointer to null. The old CWnd stays alive but
    // has no window from here on.
    QWidget* widget = control->m_pWidget;
    control->Detach();
    return Attach(widget);
}

BOOL CWnd::DestroyWindow()
{
    // The flag stops an OnDestroy handler that calls DestroyWindow again from starting a second
    // round.
    if (!m_pWidget || m_bInDestroy)
        return FALSE;
    m_bInDestroy = true;
    OnDestroy();
    for (auto& [id, timer] : m_timers)
        delete timer;
    m_timers.clear();
    // Detached before the delete, so events sent during the widget's destruction do not reach this
    // CWnd.
    QWidget* widget = Detach();
    delete widget;
    m_bInDestroy = false;
    return TRUE;
}

int CWnd::GetDlgCtrlID() const
{
    if (!m_pWidget)
        return 0;
    const QVariant id = m_pWidget->property(CONTROL_ID_PROPERTY);
    return id.isValid() ? id.toInt() : 0;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    if (!m_pWidget)
        return nullptr;
    // The search goes through all levels, so controls nested in group boxes are found too. With
    // duplicate ids the first match wins.
    const QList<QWidget*> children = m_pWidget->findChildren<QWidget*>();
    for (QWidget* child : children) {
        const QVariant id = child->property(CONTROL_ID_PROPERTY);
        if (id.isValid() && id.toInt() == nID)
            return FromHandle(child);
    }
    return nullptr;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR text)
{
    if (CWnd* control = GetDlgItem(nID))
        control->SetWindowText(text);
}

int CWnd::GetDlgItemText(int nID, CString& text) const
{
    text.Empty();
    if (CWnd* control = GetDlgItem(nID))
        control->GetWindowText(text);
    return text.GetLength();
}

// nMaxCount includes the closing zero, and a two-byte character is not cut in half. With nMaxCount
// 3 and a text of "A" plus a two-byte character, "A" fits, then 1 + 2 exceeds 2, so "A" is copied
// and 1 returned.
int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const
{
    if (nMaxCount <= 0)
        return 0;
    CString text;
    GetDlgItemText(nID, text);
    int length = 0;
    while (length < text.GetLength()) {
        const int step = IsCp932LeadByte(static_cast<unsigned char>(text.GetAt(length))) ? 2 : 1;
        if (length + step > nMaxCount - 1)
            break;
        length += step;
    }
    // A lead byte at the very end of the text counts as two and steps past the end; this brings
    // the length back.
    length = std::min(length, text.GetLength());
    std::memcpy(lpStr, static_cast<LPCTSTR>(text), size_t(length));
    lpStr[length] = '\0';
    return length;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (!m_pWidget)
        return;
    // The text goes to whatever the widget kind displays, with the window title as the last
    // resort. GetWindowText tests the kinds in the same order, so both use the same place.
    const QString unicode = AfxToUnicode(CString(text));
    if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget))
        edit->setText(unicode);
    else if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget))
        button->setText(unicode);
    else if (auto* label = qobject_cast<QLabel*>(m_pWidget))
        label->setText(unicode);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget))
        plain->setPlainText(unicode);
    else if (auto* rich = qobject_cast<QTextEdit*>(m_pWidget))
        rich->setPlainText(unicode);
    else
        m_pWidget->setWindowTitle(unicode);
}

void CWnd::GetWindowText(CString& text) const
{
    QString unicode;
    if (!m_pWidget)
        unicode.clear();
    else if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget))
        unicode = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget))
        unicode = button->text();
    else if (auto* label = qobject_cast<QLabel*>(m_pWidget))
        unicode = label->text();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget))
        unicode = plain->toPlainText();
    else if (auto* rich = qobject_cast<QTextEdit*>(m_pWidget))
        unicode = rich->toPlainText();
    else
        unicode = m_pWidget->windowTitle();
    text = AfxFromUnicode(unicode);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_pWidget)
        return FALSE;
    // isEnabled() also takes the parents into account, so a control in a disabled dialog reports
    // that it was disabled.
    const BOOL wasDisabled = !m_pWidget->isEnabled();
    m_pWidget->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_pWidget)
        return FALSE;
    const BOOL wasVisible = m_pWidget->isVisible();
    m_pWidget->setVisible(nCmdShow != SW_HIDE);
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_pWidget && m_pWidget->isVisible();
}

CWnd* CWnd::SetFocus()
{
    CWnd* previous = GetFocus();
    if (m_pWidget)
        m_pWidget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(QApplication::focusWidget());
}

void CWnd::Invalidate(BOOL /*bErase*/)
{
    if (m_pWidget)
        m_pWidget->update();
}

void CWnd::UpdateWindow()
{
    // Paints at once, whereas the update() in Invalidate waits for the event loop and merges
    // repeated requests.
    if (m_pWidget)
        m_pWidget->repaint();
}

void CWnd::GetClientRect(CRect* rect) const
{
    // Only the size is passed on, so the rectangle starts at 0,0 even when a border shifts the
    // contents: a 100 by 50 frame with a 2 pixel border gives 0,0,96,46. Without a widget it is
    // empty.
    const QRect client = m_pWidget ? AfxClientArea(m_pWidget) : QRect();
    *rect = CRect(0, 0, client.width(), client.height());
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    const CString title = caption ? CString(caption) : CString(AfxGetAppName());
    // The top-level window is the parent, so a box raised from a child control belongs to the
    // whole dialog.
    return AfxShowMessageBox(m_pWidget ? m_pWidget->window() : nullptr, CString(text), title, type);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A direct call that does not pass through Qt, so the result is there on return.
    return WindowProc(message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* /*lpfnTimer*/)
{
    // A new id gets a null entry that is filled in place through the reference.
    QTimer*& timer = m_timers[nIDEvent];
    if (!timer) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [this, nIDEvent] { OnTimer(nIDEvent); });
    }
    // A timer already running under this id counts again from now.
    timer->start(int(nElapse));
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    auto found = m_timers.find(nIDEvent);
    if (found == m_timers.end())
        return FALSE;
    // Deleted later: KillTimer may be called from the timer's own handler.
    found->second->stop();
    // Once the entry is erased, SetTimer with the same id makes a fresh timer, even before the old
    // one is gone.
    found->second->deleteLater();
    m_timers.erase(found);
    return TRUE;
}

BOOL CWnd::OnCommand(UINT nID, int nCode)
{
    return OnCmdMsg(nID, nCode, nullptr);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/)
{
    return TRUE;
}

int CWnd::OnCreate(LPCREATESTRUCT /*lpCreateStruct*/)
{
    return 0;
}

void CWnd::OnDestroy() {}

void CWnd::OnTimer(UINT_PTR /*nIDEvent*/) {}

void CWnd::OnPaint()
{
    Default();
}

LRESULT CWnd::WindowProc(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return 0;
}

BOOL CWnd::OnWidgetEvent(QEvent* /*event*/)
{
    return FALSE;
}

void CWnd::Default()
{
    // Only leaves a note for DispatchEvent; the widget's own painting starts after OnPaint has
    // returned.
    m_bDefaultRequested = true;
}

// Takes over the widget and deletes it on failure, so the caller must not use it after FALSE. Only
// -1 from OnCreate counts as a refusal.
BOOL CWnd::CreateFromWidget(QWidget* widget, CREATESTRUCT& cs)
{
    if (!Attach(widget)) {
        delete widget;
        return FALSE;
    }
    if (OnCreate(&cs) == -1) {
        Detach();
        delete widget;
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DispatchEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // Reset for each paint, so an earlier request does not carry over. If OnPaint calls
        // Default, as the base does, the widget paints itself; otherwise the event ends here and
        // OnPaint's drawing stands.
        m_bDefaultRequested = false;
        OnPaint();
        return !m_bDefaultRequested;
    }
    return OnWidgetEvent(event);
}

QRect AfxClientArea(const QWidget* widget)
{
    // A scroll area's client is its viewport, which paints itself; keep such widgets whole.
    const auto* frame = qobject_cast<const QFrame*>(widget);
    if (frame && !qobject_cast<const QAbstractScrollArea*>(widget))
        return frame->contentsRect();
    return widget->rect();
}

// A type with buttons alone gains the icon bits: MB_YESNO, 0x0004, becomes 0x0034.
int AfxMessageBox(LPCTSTR text, UINT type)
{
    // The application's boxes warn unless the caller chose another icon.
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    return AfxShowMessageBox(nullptr, CString(text), CString(AfxGetAppName()), type);
}

int AfxMessageBox(UINT nIDPrompt, UINT type)
{
    CString text;
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text, type);
}
