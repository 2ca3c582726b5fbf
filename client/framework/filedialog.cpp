/*
 * Asks the user for one file name through a modal Qt dialog, converting between the framework's
 * strings and Qt's Unicode text. The caller's name is replaced only after a file is accepted, so
 * cancelling leaves it as it was.
 */
#include "filedialog.h"

#include "afxstrings.h"
#include "cp932.h"
#include "modal.h"
#include "wnd.h"

#include <QFileDialog>

BOOL AfxPromptFileName(CString& fileName, BOOL bOpenFileDialog, CWnd* pParent)
{
    QFileDialog dialog(pParent ? pParent->GetSafeHwnd() : nullptr);
    // Qt's own dialog: the same on every desktop, and test hooks can work it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(AfxToUnicode(AfxLoadFrameworkString(AFX_IDS_ALLFILTER)));
    if (bOpenFileDialog) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (!fileName.IsEmpty())
        dialog.selectFile(AfxToUnicode(fileName));
    // Must come before exec, which does not return until the dialog is closed.
    AfxNotifyModalStarted(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FALSE;
    fileName = AfxFromUnicode(dialog.selectedFiles().constFirst());
    return TRUE;
}
