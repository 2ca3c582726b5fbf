// Rich text format (RTF) for the log: a writer of our own (code page 932 text, a colour table,
// one colour per run) and a reader that also takes what word processors write, skipping whatever
// it does not know.
#pragma once

#include <string>

class QTextDocument;

// The document's text and text colours as RTF.
std::string AfxWriteRtf(const QTextDocument& document);
// Replaces the document's content with the RTF's text, colours and simple styles; input that is
// not RTF is taken as plain code page 932 text. Malformed input gives what could be read.
void AfxReadRtf(const std::string& rtf, QTextDocument& document);
