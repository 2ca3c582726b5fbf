/*
 * Finds the first CR or LF and cuts the text there: "ab\r\ncd" gives index 2 and "ab".
 */
#include "wireline.h"

qsizetype firstLineBreak(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n'))
            return i;
    }
    return -1;
}

QString firstLine(const QString& text)
{
    const qsizetype lineBreak = firstLineBreak(text);
    return lineBreak < 0 ? text : text.left(lineBreak);
}
