// QString values readable in GoogleTest's failure messages, and u() for texts written in UTF-8.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
