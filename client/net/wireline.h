// What makes a line of the chat protocol: text up to its CR LF. The client's text becomes part of
// such a line (the handle name in the login, a typed line in SEND), so a line break in it would
// start a second protocol line.
#pragma once

#include <QString>
#include <QStringView>

// Where the text's first CR or LF is; -1 when it has none.
qsizetype firstLineBreak(QStringView text);

// The text up to its first CR or LF.
QString firstLine(const QString& text);
