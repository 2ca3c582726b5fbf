// CDialogBar: a control bar built from a dialog template, held in a dock widget that the user
// can drag off the frame into a small floating frame (captioned with the bar's window text).
#pragma once

#include "controlbar.h"

#include <memory>
#include <vector>

class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    CDialogBar();
    ~CDialogBar() override;

    // Builds the template's controls in a bar of `pParentWnd` (a frame). Enter in an edit field
    // presses the template's default button.
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);

private:
    std::unique_ptr<CWnd> m_pContent;
    std::vector<std::unique_ptr<CWnd>> m_controls;
};
