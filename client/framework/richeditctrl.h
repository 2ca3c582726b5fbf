// CRichEditCtrl: a rich-text control over a QTextEdit, addressed with selections and character
// formats; its text crosses the boundary as code page 932 bytes.
#pragma once

#include "wnd.h"

#include <QMetaObject>

class QTextEdit;

// Character format mask bits (which fields of a CHARFORMAT count) and effect bits. The log sets
// its colour only.
enum : DWORD {
    CFM_COLOR = 0x40000000,
};
enum : DWORD {
    CFE_AUTOCOLOR = 0x40000000,  // the text takes the control's default colour
};

struct CHARFORMAT {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    COLORREF crTextColor;
};

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    ~CRichEditCtrl() override;

    // Selects characters nStart to nEnd; (-1, -1) leaves an empty selection
    // at the end of the text, (0, -1) selects everything.
    void SetSel(long nStart, long nEnd);
    // Applies the mask's fields to the selection; with an empty selection they become the
    // insertion point's format, which the next ReplaceSel uses.
    BOOL SetSelectionCharFormat(CHARFORMAT& cf);
    // Puts code page 932 text in place of the selection in the insertion point's format; CR LF
    // and a lone CR become one paragraph break. The caret ends after the text.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    void SetModify(BOOL bModified = TRUE);
    BOOL GetModify() const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    long GetTextLength() const;

    // The QTextEdit behind the control, or null before it has one.
    QTextEdit* GetTextEdit() const;
    // Lets the control work on a widget that another window wrapper owns (a rich edit view is
    // its own control); null stops it.
    void ShareWidget(QWidget* widget);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    QMetaObject::Connection m_sharedGone;
    bool m_bShared = false;
};
