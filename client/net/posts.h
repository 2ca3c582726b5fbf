// What a typed or pasted text becomes on the wire: the posts (the texts of SEND lines) that carry
// every character of it once and in order, each short enough that the server's record of it
// keeps it whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The code page 932 bytes that the server's scan of the login line ("%30s") takes for the name:
// white space before it passed over, up to the next white space, at most HANDLE_NAME_WIDTH bytes.
// They may end inside a character; an older server keeps them so.
QByteArray scannedHandleName(const QString& handle);

// The handle name as the server keeps it for its records: the scanned name cut at a character
// boundary.
QString keptHandleName(const QString& handle);

// The bytes of text that one post by handle carries whole: the server's record (RECORD_LINE_MAX
// bytes) less the colour code, the two TABs, the name and CR LF. The name counts with all of its
// first HANDLE_NAME_WIDTH bytes even where the kept name ends a byte short of them, so that a
// server which still cuts a name inside a character keeps the text whole too.
int postTextRoom(const QString& handle);

// The lines of text that carry something: lines end at CR LF, LF or CR, and empty ones are left
// out.
QStringList linesOf(const QString& text);

// The posts of text by handle: each of its lines, cut into as many posts as its length needs at
// character boundaries.
QStringList postsOf(const QString& text, const QString& handle);
