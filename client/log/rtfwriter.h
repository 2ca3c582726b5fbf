// Writing the log as RTF: a colour table, one colour per run, code page 932 text as \'hh, and \uN
// with a fallback for every character that code page 932 cannot give back exactly.
#pragma once

#include <QByteArray>

class QTextDocument;

QByteArray writeRtf(const QTextDocument& document);
