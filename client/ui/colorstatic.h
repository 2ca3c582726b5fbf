// CColorStatic: the swatch of the connect dialog, a static control painted in one colour.
#pragma once

#include "framework.h"

class CColorStatic : public CStatic {
public:
    CColorStatic();

    // Paints the control in `color` from now on.
    void SetColor(COLORREF color);

    COLORREF m_crColor;

protected:
    void OnPaint() override;
};
