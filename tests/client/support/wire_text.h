// Text as it travels on the wire: the code page 932 bytes of UTF-8 source text, for what a scripted
// server sends and expects.
#pragma once

#include "cp932codec.h"

#include <QString>

#include <string>

inline std::string cp932(const char* utf8)
{
    return Cp932::fromUnicode(QString::fromUtf8(utf8)).toStdString();
}
