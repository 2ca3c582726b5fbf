#include "gdi.h"

#include "wnd.h"

#include <QFrame>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace {

// A new device context starts with a white brush, as on the original platform.
CBrush& DefaultBrush()
{
    static CBrush brush;
    if (!brush.IsCreated())
        brush.CreateSolidBrush(RGB(255, 255, 255));
    return brush;
}

// The edge of a framed widget lies outside its client area; the widget's own painting is
// replaced by the handler's, so the edge is drawn here.
void DrawNonClientEdge(QPainter& painter, QWidget* widget)
{
    const auto* frame = qobject_cast<const QFrame*>(widget);
    if (!frame || frame->frameShape() == QFrame::NoFrame)
        return;
    QStyleOptionFrame option;
    option.initFrom(frame);
    option.rect = frame->frameRect();
    option.frameShape = frame->frameShape();
    option.lineWidth = frame->lineWidth();
    option.midLineWidth = frame->midLineWidth();
    if (frame->frameShadow() == QFrame::Sunken)
        option.state |= QStyle::State_Sunken;
    else if (frame->frameShadow() == QFrame::Raised)
        option.state |= QStyle::State_Raised;
    frame->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, frame);
}

}  // namespace

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    if (m_bCreated)
        return FALSE;
    m_color = QColor(GetRValue(color), GetGValue(color), GetBValue(color));
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::DeleteObject()
{
    if (!m_bCreated)
        return FALSE;
    m_bCreated = false;
    return TRUE;
}

CDC::CDC() : m_pBrush(&DefaultBrush()) {}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    if (!pBrush || !pBrush->IsCreated())
        return nullptr;
    CBrush* previous = m_pBrush;
    m_pBrush = pBrush;
    return previous;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!m_painter.isActive())
        return FALSE;
    const CBrush* brush = m_pBrush->IsCreated() ? m_pBrush : &DefaultBrush();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(QPen(Qt::black, 0));  // cosmetic: one pixel at any scale
    m_painter.setBrush(brush->GetColor());
    // Qt's outline covers width + 1 pixels; the original platform's stops one short.
    m_painter.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd)
{
    QWidget* widget = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    if (!widget || !m_painter.begin(widget))
        return;
    DrawNonClientEdge(m_painter, widget);
    const QRect client = AfxClientArea(widget);
    m_painter.setClipRect(client);
    m_painter.translate(client.topLeft());
}

CPaintDC::~CPaintDC()
{
    if (m_painter.isActive())
        m_painter.end();
}
