#include "colorstatic.h"

CColorStatic::CColorStatic() : m_crColor(0) {}

void CColorStatic::SetColor(COLORREF color)
{
    m_crColor = color;
    Invalidate(TRUE);
}

void CColorStatic::OnPaint()
{
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(&rect);

    // Without the brush the device context's own brush fills the rectangle.
    CBrush brush;
    brush.CreateSolidBrush(m_crColor);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    // The default pen gives the one-pixel black outline.
    dc.Rectangle(&rect);
    dc.SelectObject(pOldBrush);
    brush.DeleteObject();
}
