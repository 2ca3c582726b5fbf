// The standard controls of dialog templates (edit, button, static), and the building of a
// template's controls inside a window.
#pragma once

#include "resources.h"
#include "wnd.h"

#include <QString>

#include <memory>
#include <vector>

class QFont;
class QWidget;

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    // Limits the text to `nChars` code page 932 bytes; 0 removes the limit.
    void LimitText(int nChars);
    void SetSel(int nStart, int nEnd);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
};

// Marks a widget as the control `id` of its parent window.
void AfxSetControlId(QWidget* widget, int id);

// The first Japanese Gothic font family this system has, or empty.
QString AfxJapaneseGothicFamily();

// The font of a template, and dialog units converted to pixels with its metrics.
QFont AfxTemplateFont(const AfxDialogTemplate& dialogTemplate);
struct AfxDialogUnits {
    int baseX;  // pixels per 4 horizontal dialog units
    int baseY;  // pixels per 8 vertical dialog units
    int ToPixelsX(int du) const { return (du * baseX + 2) / 4; }
    int ToPixelsY(int du) const { return (du * baseY + 4) / 8; }
};
AfxDialogUnits AfxDialogUnitsOf(const QFont& font);

// Creates the controls of `dialogTemplate` as children of `parent`'s widget, each with a wrapper
// object owned by `owned`. Commands and notifications go to `parent`'s OnCommand. Returns the
// size of the template in pixels through `width` and `height`.
void AfxCreateTemplateControls(CWnd* parent, const AfxDialogTemplate& dialogTemplate,
                               std::vector<std::unique_ptr<CWnd>>& owned, int* width, int* height);
