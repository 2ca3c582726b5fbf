/*
 * Runs a template-built dialog, from creating its window to returning its result. DoModal has
 * CreateFromTemplate build the controls and call OnInitDialog, then blocks in the window's event
 * loop until EndDialog. Commands reach OnOK or OnCancel through the message map, and both finish
 * in EndDialog, which records the result before closing the window. UpdateData wraps each pass of
 * DoDataExchange and turns its exception into FALSE.
 */
#include "dialog.h"

#include "app.h"
#include "controls.h"
#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

namespace {

// The dialog window: closing it (Esc, the close box) is the Cancel command of its CDialog.
class AfxDialogWindow : public QDialog {
public:
    AfxDialogWindow(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

    // Does not call the base class, so the window stays open unless the command leads to
    // EndDialog. An override of OnCancel can thus keep the dialog up.
    void reject() override { m_owner->OnCommand(IDCANCEL, BN_CLICKED); }

private:
    CDialog* m_owner;
};

Qt::WindowFlags FrameFlags(DWORD style)
{
    // CustomizeWindowHint switches off Qt's default title bar hints, leaving the style bits below
    // to decide.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
    if (style & WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    if (m_pWidget)
        DestroyWindow();
}

int CDialog::DoModal()
{
    const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate)
        return -1;
    // Reset on each run, so that the same object can be shown again.
    m_nModalResult = -1;
    m_bEnded = false;
    auto* window = new AfxDialogWindow(this, OwnerWidget());
    window->setWindowFlags(FrameFlags(dialogTemplate->style));
    if (!CreateFromTemplate(window))
        return -1;
    window->setFixedSize(window->size());
    // EndDialog may already have been called by OnInitDialog.
    if (!m_bEnded) {
        AfxNotifyModalStarted(window);
        window->exec();
    }
    // A loop that ended without EndDialog counts as cancelled.
    const int result = m_bEnded ? m_nModalResult : IDCANCEL;
    DestroyWindow();
    m_controls.clear();
    return result;
}

// Takes over `widget`: it is deleted here when the template is missing.
BOOL CDialog::CreateFromTemplate(QWidget* widget)
{
    const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate) {
        delete widget;
        return FALSE;
    }
    CREATESTRUCT cs;
    cs.lpszName = dialogTemplate->caption;
    cs.pParent = m_pParentWnd;
    cs.style = dialogTemplate->style;
    if (!CreateFromWidget(widget, cs))
        return FALSE;
    SetWindowText(dialogTemplate->caption);
    int width = 0;
    int height = 0;
    // The controls must exist before OnInitDialog, which fills them from the members. Creating
    // them also yields the size for the window.
    AfxCreateTemplateControls(this, *dialogTemplate, m_controls, &width, &height);
    widget->resize(width, height);
    if (OnInitDialog())
        FocusFirstTabStop();
    return TRUE;
}

QWidget* CDialog::OwnerWidget() const
{
    // window() climbs to the top-level widget, since the parent may itself be a child control.
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        return m_pParentWnd->GetSafeHwnd()->window();
    const CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd())
        return app->m_pMainWnd->GetSafeHwnd()->window();
    return QApplication::activeWindow();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// A failure does not roll back: members exchanged before the failing field keep their new values.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const AfxDataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    // Result and flag are set before the window closes because DoModal reads them afterwards. When
    // OnInitDialog calls this, the flag keeps the event loop from starting.
    m_nModalResult = nResult;
    m_bEnded = true;
    if (auto* window = qobject_cast<QDialog*>(m_pWidget))
        window->done(nResult);
    else if (m_pWidget)
        m_pWidget->hide();
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

void CDialog::OnOK()
{
    // A failed check leaves the dialog open for correction.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::FocusFirstTabStop()
{
    // Children come in creation order, which is template order.
    const QList<QWidget*> controls = m_pWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        // Tests isHidden, not isVisible: the dialog is not shown yet, so isVisible would be false
        // for every control.
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && !control->isHidden()) {
            control->setFocus(Qt::TabFocusReason);
            // An edit entered this way has its text selected, ready to be typed over.
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->selectAll();
            return;
        }
    }
}
