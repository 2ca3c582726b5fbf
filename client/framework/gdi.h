// Drawing in a window's paint handler: a device context over a QPainter, with the brush and the
// default one-pixel black pen that rectangles are drawn with.
#pragma once

#include "geometry.h"
#include "types.h"

#include <QColor>
#include <QPainter>

class CWnd;

class CBrush {
public:
    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    BOOL CreateSolidBrush(COLORREF color);
    BOOL DeleteObject();
    // Whether the brush has been created and not yet deleted.
    BOOL IsCreated() const { return m_bCreated; }
    QColor GetColor() const { return m_color; }

private:
    bool m_bCreated = false;
    QColor m_color;
};

class CDC {
public:
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Selects a created brush and returns the one selected before; an uncreated brush is not
    // selected (null is returned), and selecting null changes nothing.
    CBrush* SelectObject(CBrush* pBrush);
    // Outlines the rectangle with the pen and fills its inside with the brush. As on the
    // original platform, the right and bottom edges lie just inside (right - 1, bottom - 1).
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(const CRect* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }

protected:
    CDC();
    QPainter m_painter;

private:
    CBrush* m_pBrush;
};

// Painting of a window inside its OnPaint handler; painting ends when the object goes.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
};
