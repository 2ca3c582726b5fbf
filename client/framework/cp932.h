// Conversion between code page 932 bytes and Unicode, done only where text meets a Qt widget.
#pragma once

#include "cstring.h"

#include <QString>

// Bytes that code page 932 does not define become U+FFFD.
QString AfxToUnicode(const CString& text);
// Characters that code page 932 cannot hold become '?'.
CString AfxFromUnicode(const QString& text);
