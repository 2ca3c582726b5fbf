// Dialog units: the layout unit of the program's dialog templates, a quarter of the dialog font's
// average character width across and an eighth of its height down.
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    // The rectangle (x, y, width, height) in dialog units, in pixels.
    QRect toPixels(int x, int y, int width, int height) const;
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;

    // Gives a control of a template its object name and puts it at its rectangle in dialog units.
    void place(QWidget* control, const char* name, int x, int y, int width, int height) const;

    // The 9-point Japanese Gothic that the templates name, or the nearest this system has.
    static QFont templateFont();

private:
    int m_baseX;  // pixels per 4 horizontal units
    int m_baseY;  // pixels per 8 vertical units
};
