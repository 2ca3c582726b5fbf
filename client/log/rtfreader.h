// Reading RTF into the log: its text and text colours. It takes what common word processors write
// and skips what it does not know; malformed input gives what could be read, never a crash.
#pragma once

#include <QByteArray>

class QTextDocument;

// Replaces document's content with the RTF's text and colours. Input that is not RTF is taken as
// plain code page 932 text.
void readRtf(const QByteArray& rtf, QTextDocument* document);
