// File names as the system gives them: bytes, UTF-8 by convention but not always (a name made
// under another locale, or in Shift-JIS by a program of the Windows world). Qt turns the bytes
// that are not UTF-8 into U+FFFD, and a file so named could not be named again. Here each such
// byte is kept in the path as a lone surrogate, U+DC80 to U+DCFF (as Python's "surrogateescape"
// does), and becomes the same byte again on the way to the system.
#pragma once

#include <QByteArray>
#include <QString>

namespace NativePath {

// A name from the system (a command line argument, say) as a path; no byte is lost.
QString fromBytes(const QByteArray& name);

// The bytes that the system knows path by: UTF-8, and the kept bytes as they were.
QByteArray toBytes(const QString& path);

// Whether path holds kept bytes, so that Qt's own file classes cannot reach it.
bool holdsForeignBytes(const QString& path);

// path made absolute against the working folder (whose name may hold such bytes too).
QString absolute(const QString& path);

}  // namespace NativePath
