/*
 * Converts dialog units to pixels: the constructor measures a font into two base sizes, and
 * toPixels() scales by a quarter of the horizontal and an eighth of the vertical one.
 */
#include "dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters' width over 26 is twice the average, then halved with rounding: 338 gives 13,
    // then 7.
    const int averageWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseX = averageWidth > 0 ? averageWidth : 6;
    m_baseY = metrics.height() > 0 ? metrics.height() : 13;
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const
{
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

int DialogUnits::toPixelsX(int units) const
{
    // Adding half the divisor rounds to nearest: 7 units at base 6 give 44 / 4 = 11.
    return (units * m_baseX + 2) / 4;
}

int DialogUnits::toPixelsY(int units) const
{
    return (units * m_baseY + 4) / 8;
}

QFont DialogUnits::templateFont()
{
    // The templates name a proportional Japanese Gothic; take the first one installed.
    static const QStringList candidates = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                           QStringLiteral("Noto Sans CJK JP")};
    // Keeps the application's default family when no candidate is installed.
    QFont font;
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (installed.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPointSize(9);
    return font;
}
