/*
 * Turns the dialog-unit coordinates of the dialog templates into pixels, scaled by the metrics of
 * one font. ConnectDialog sets templateFont() on itself first and then builds its DialogUnits from
 * font(), so that the controls fit the text drawn in them.
 */
#include "dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters divided by 26 give twice the average width, so adding 1 and halving rounds to
    // the nearest pixel: an advance of 338 gives 13, then 7.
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
    // Adding half the divisor rounds to the nearest pixel instead of down: 13 units at a base of 6
    // give 80 / 4 = 20.
    return (units * m_baseX + 2) / 4;
}

int DialogUnits::toPixelsY(int units) const
{
    return (units * m_baseY + 4) / 8;
}

void DialogUnits::place(QWidget* control, const char* name, int x, int y, int width, int height) const
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(toPixels(x, y, width, height));
}

namespace {

// The templates name a proportional Japanese Gothic: the first one installed, or none.
QString installedJapaneseGothic()
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                  QStringLiteral("Noto Sans CJK JP")}) {
        if (installed.contains(family))
            return family;
    }
    return QString();
}

}  // namespace

QFont DialogUnits::templateFont()
{
    // Every dialog and bar asks; the font database is searched once.
    static const QString family = installedJapaneseGothic();
    QFont font;
    // With none of the three installed, the application's default family stays and only the size
    // is set.
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPointSize(9);
    return font;
}
