// Japanese text in tests: u"" literals as QString (narrow literals here are code page 932), and
// QString values readable in failure messages.
#pragma once

#include <QString>

#include <ostream>

inline QString Q(const char16_t* text)
{
    return QString::fromUtf16(text);
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
