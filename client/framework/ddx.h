// Dialog data exchange: moving values between a dialog's members and its controls, and checking
// them on the way in. A failed check tells the user, puts the focus into the field and abandons
// the rest of the exchange.
#pragma once

#include "cstring.h"
#include "types.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    // Names the control that the next exchange and checks concern; returns it (null if absent).
    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC);
    // Puts the focus into the last prepared control (an edit with its whole text selected) and
    // abandons the exchange. The caller has already told the user why.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;  // TRUE: controls to members, with checks
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

// Thrown by CDataExchange::Fail and caught by the exchange that it abandons.
struct AfxDataExchangeFailure {};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// A signed decimal integer; when saving, anything else is refused.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// Attaches `rControl` to the control the first time it is exchanged in a window's life.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// At most `nChars` code page 932 bytes; the edit control refuses more.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);

// Reads the integer that DDX_Text for int accepts: the first 31 bytes must hold a decimal
// integer with an optional sign, with blanks and tabs allowed around it. Values beyond the int
// range saturate. FALSE for anything else, an empty text included.
BOOL AfxParseDecimalInt(const CString& text, int* value);
