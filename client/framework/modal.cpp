/*
 * Shows message boxes, mapping MB_ flags to Qt icons and buttons and Qt's answer back to ID
 * values, and lets two replaceable hooks stand in for a person. AfxShowMessageBox asks the message
 * box hook first; only without one does it build a QMessageBox and announce it through
 * AfxNotifyModalStarted. Both hooks are process-wide, and setting an empty function removes one.
 */
#include "modal.h"

#include "cp932.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>

namespace {

std::function<int(const AfxMessageBoxCall&)> g_messageBoxHook;
std::function<void(QWidget*)> g_modalHook;

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    // Types other than the three above, MB_OK among them, get a lone OK button.
    default:
        return QMessageBox::Ok;
    }
}

int ResultOf(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

}  // namespace

void AfxSetMessageBoxHook(std::function<int(const AfxMessageBoxCall&)> hook)
{
    g_messageBoxHook = std::move(hook);
}

void AfxSetModalHook(std::function<void(QWidget* dialog)> hook)
{
    g_modalHook = std::move(hook);
}

int AfxShowMessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type)
{
    // The hook's value is returned unmapped, so it must already be an ID such as IDYES. The modal
    // hook is not called on this path.
    if (g_messageBoxHook)
        return g_messageBoxHook(AfxMessageBoxCall{text, caption, type});
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(IconOf(type), AfxToUnicode(caption), AfxToUnicode(text), ButtonsOf(type), parent);
    // Has to come before exec(), which blocks until the box closes; the queued call then runs
    // inside that loop.
    AfxNotifyModalStarted(&box);
    return ResultOf(box.exec());
}

void AfxNotifyModalStarted(QWidget* dialog)
{
    if (!g_modalHook)
        return;
    // Runs once the dialog's own loop has started, so the hook sees it up and can end it.
    QPointer<QWidget> guard(dialog);
    QTimer::singleShot(0, [guard] {
        // By the time the timer fires the dialog may be destroyed or the hook removed, so both are
        // tested again.
        if (guard && g_modalHook)
            g_modalHook(guard.data());
    });
}
