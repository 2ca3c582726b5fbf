// Reading a file that the user named, whatever it turns out to be: only a regular file of sane size
// is read. A device such as /dev/zero would never end, a FIFO would wait for a writer, and a huge
// file would freeze the window.
#pragma once

#include <QByteArray>
#include <QString>

// Reads the whole of path into contents when it is a regular file of at most maxBytes. False, with
// contents untouched, when it is anything else, is larger, or cannot be read.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* contents);
