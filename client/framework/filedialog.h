// The open and save dialogs of documents.
#pragma once

#include "cstring.h"

class CWnd;

// Asks for a file to open (bOpenFileDialog) or to save into, starting from `fileName`; FALSE when
// the user cancelled. The dialog is modal over `pParent`.
BOOL AfxPromptFileName(CString& fileName, BOOL bOpenFileDialog, CWnd* pParent);
