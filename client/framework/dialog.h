// CDialog: a dialog built from a template of the resource tables, run modally over a QDialog.
// Its members meet its controls through DoDataExchange; OK and Cancel end it.
#pragma once

#include "ddx.h"
#include "wnd.h"

#include <memory>
#include <vector>

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Builds the dialog from its template, runs it until EndDialog and destroys its window.
    // Returns the value given to EndDialog, or -1 when the dialog could not be made.
    virtual int DoModal();
    // After the controls exist: fills them from the members. TRUE puts the focus into the first
    // tab stop; FALSE means the handler has set the focus itself.
    virtual BOOL OnInitDialog();
    // TRUE: controls to members, with checks; FALSE: members to controls. FALSE is returned when
    // a check failed (the user has been told and the focus is in the field).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(int nResult);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // The handlers of the IDOK and IDCANCEL buttons; Enter presses the default button, Esc and
    // the close box act as IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();

    // Makes `widget` this dialog's window: attaches it, runs OnCreate, builds the template's
    // controls in it (sized to the template) and runs OnInitDialog. For a modeless dialog inside
    // another window. FALSE when the template is missing or OnCreate refused.
    BOOL CreateFromTemplate(QWidget* widget);
    // The widget a dialog of this object belongs to: its parent's window, else the main window's,
    // else the active window.
    QWidget* OwnerWidget() const;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    void FocusFirstTabStop();

    std::vector<std::unique_ptr<CWnd>> m_controls;
    int m_nModalResult = -1;
    bool m_bEnded = false;
};
