#include "colorswatch.h"

// Placeholder until the swatch is written.

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) {}

QColor ColorSwatch::color() const
{
    return Qt::black;
}

void ColorSwatch::setColor(const QColor&) {}
