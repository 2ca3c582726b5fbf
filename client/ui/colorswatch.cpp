#include "colorswatch.h"

#include <QPainter>
#include <qdrawutil.h>

namespace {
const int SUNKEN_EDGE_WIDTH = 1;
}

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent)
{
    // The sunken edge lies outside the contents; the outlined colour fills the contents.
    setContentsMargins(SUNKEN_EDGE_WIDTH, SUNKEN_EDGE_WIDTH, SUNKEN_EDGE_WIDTH, SUNKEN_EDGE_WIDTH);
    setColor(m_color);
}

QColor ColorSwatch::color() const
{
    return m_color;
}

void ColorSwatch::setColor(const QColor& color)
{
    m_color = color;
    // A screen reader tells the colour by its numbers, as the colour dialog shows them.
    if (color.isValid())
        setAccessibleDescription(QStringLiteral("赤 %1、緑 %2、青 %3").arg(color.red()).arg(color.green()).arg(color.blue()));
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, SUNKEN_EDGE_WIDTH);

    const QRect contents = contentsRect();
    painter.fillRect(contents, Qt::black);
    // A colour that cannot be painted leaves the plain white of an empty swatch.
    const QColor fill = m_color.isValid() ? m_color : QColor(Qt::white);
    painter.fillRect(contents.adjusted(1, 1, -1, -1), fill);
}
