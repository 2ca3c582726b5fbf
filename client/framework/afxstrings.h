// The framework's own texts: the program's string table may replace any of them.
#pragma once

#include "cstring.h"

enum : UINT {
    AFX_IDS_UNTITLED = 0xE002,
    AFX_IDS_ALLFILTER = 0xE003,
    AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101,
    AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102,
    AFX_IDP_ASK_TO_SAVE = 0xF103,  // %s: the document's name
};

// The program's string `nID`, else the framework's text for it, else empty.
CString AfxLoadFrameworkString(UINT nID);
// The part `iSubString` of a "\n"-separated string (empty when there is no such part).
CString AfxExtractSubString(const CString& full, int iSubString, char chSep = '\n');
