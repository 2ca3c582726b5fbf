/*
 * Carries values between dialog members and controls, one field at a time, in the direction given
 * by m_bSaveAndValidate. Each DDX function records its control in the CDataExchange, and the DDV
 * check after it relies on that record, so a check must directly follow the exchange of its own
 * field. A refused value is reported with Warn and then ends in Fail, whose exception skips the
 * remaining fields.
 */
#include "ddx.h"

#include "cp932.h"
#include "wnd.h"

#include <QString>

#include <algorithm>
#include <climits>

namespace {

// The framework's own warnings, as the user reads them.
const char* const MESSAGE_MAX_CHARS = "%1 文字以内で入力してください。";
const char* const MESSAGE_PARSE_INT = "整数を入力してください。";
const char* const MESSAGE_INT_RANGE = "%1 から %2 までの整数を入力してください。";

// Input beyond this is not looked at, as the original framework read into a short buffer.
const int INT_TEXT_LIMIT = 31;

void Warn(const QString& message)
{
    AfxMessageBox(AfxFromUnicode(message), MB_ICONEXCLAMATION);
}

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

CWnd* CDataExchange::PrepareCtrl(int nIDC)
{
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    return m_pDlgWnd->GetDlgItem(nIDC);
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC)
{
    CWnd* control = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return control;
}

// Does not return, so warnings have to be shown before the call. An id of 0 means that no control
// has been prepared yet, and then the focus stays where it is.
void CDataExchange::Fail()
{
    if (CWnd* control = m_idLastControl ? m_pDlgWnd->GetDlgItem(m_idLastControl) : nullptr) {
        control->SetFocus();
        if (m_bEditLastControl)
            control->SendMessage(EM_SETSEL, 0, -1);
    }
    throw AfxDataExchangeFailure();
}

// Leaves `*value` untouched when it returns FALSE.
BOOL AfxParseDecimalInt(const CString& text, int* value)
{
    const std::string bytes = text.Left(INT_TEXT_LIMIT).Bytes();
    size_t pos = 0;
    while (pos < bytes.size() && IsBlank(bytes[pos]))
        ++pos;
    bool negative = false;
    if (pos < bytes.size() && (bytes[pos] == '+' || bytes[pos] == '-'))
        negative = bytes[pos++] == '-';
    const size_t firstDigit = pos;
    long long magnitude = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
        // The cap of 4294967296 lies outside the int range for either sign, yet is small enough
        // that the next multiplication by 10 cannot overflow. "-3000000000" stays below it, is
        // negated and then clamped to -2147483648.
        magnitude = std::min(magnitude * 10 + (bytes[pos] - '0'), 1LL << 32);
        ++pos;
    }
    // No digit was read: the text is empty, blank or a lone sign.
    if (pos == firstDigit)
        return FALSE;
    while (pos < bytes.size() && IsBlank(bytes[pos]))
        ++pos;
    // For "12a" the scan stops at position 2 of 3, so the text is refused.
    if (pos != bytes.size())
        return FALSE;
    *value = int(std::clamp(negative ? -magnitude : magnitude, (long long)INT_MIN, (long long)INT_MAX));
    return TRUE;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    CWnd* control = pDX->PrepareEditCtrl(nIDC);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* control = pDX->PrepareEditCtrl(nIDC);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        if (!AfxParseDecimalInt(text, &value)) {
            Warn(QString::fromUtf8(MESSAGE_PARSE_INT));
            pDX->Fail();
        }
    } else {
        CString text;
        text.Format("%d", value);
        control->SetWindowText(text);
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Already attached by an earlier exchange; UpdateData may run many times in a window's life.
    if (rControl.GetSafeHwnd())
        return;
    pDX->PrepareCtrl(nIDC);
    rControl.SubclassDlgItem(UINT(nIDC), pDX->m_pDlgWnd);
}

// Counts bytes, so a limit of 10 admits five double-byte characters. Whenever the check passes, in
// either direction, the limit is also handed to the edit control.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        Warn(QString::fromUtf8(MESSAGE_MAX_CHARS).arg(nChars));
        pDX->Fail();
    }
    if (pDX->m_bEditLastControl && pDX->m_idLastControl != 0) {
        if (CWnd* control = pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl))
            control->SendMessage(EM_LIMITTEXT, WPARAM(nChars), 0);
    }
}

// Both bounds are allowed values. An entry too large for int arrives here saturated, so
// 99999999999 is checked as 2147483647.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    Warn(QString::fromUtf8(MESSAGE_INT_RANGE).arg(minVal).arg(maxVal));
    pDX->Fail();
}
