// One-line text fields.
#pragma once

class CWnd;

// Text put into the field in one go (pasted, dropped) is cut at its first CR or LF, so that a
// field whose text becomes one line of a protocol never holds a line break.
void AfxCutInsertedTextAtLineBreak(CWnd* pEdit);
