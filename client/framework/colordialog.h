// CColorDialog: the colour chooser, run modally over a QColorDialog. Its 16 custom colours are
// kept for the whole process (white at start), not in Qt's own settings.
#pragma once

#include "dialog.h"

enum : DWORD {
    CC_RGBINIT = 0x0001,  // start on rgbResult; without it no colour is preselected
    CC_FULLOPEN = 0x0002,
    CC_PREVENTFULLOPEN = 0x0004,
    CC_ANYCOLOR = 0x0100,
};

struct CHOOSECOLOR {
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 entries
    DWORD Flags;
};

class CColorDialog : public CDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    // CC_RGBINIT is added when the initial colour is not black.
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);

    // IDOK when a colour was chosen, else IDCANCEL.
    int DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }

    // The process-wide custom colours.
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLOR m_cc;
};
