#include "nativepath.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {

constexpr char16_t FIRST_KEPT_BYTE = 0xDC80;  // U+DC80 keeps the byte 0x80, U+DCFF 0xFF
constexpr char16_t LAST_KEPT_BYTE = 0xDCFF;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of bytes (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), with its code point; 0 when there is none.
int sequenceAt(const unsigned char* bytes, qsizetype available, char32_t* codePoint)
{
    const unsigned char lead = bytes[0];
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80)
        length = 1, value = lead;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    if (length > available)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

// A kept byte is a lone low surrogate: one after a high surrogate is half of a character.
bool isKeptByteAt(const QString& path, qsizetype i)
{
    const char16_t unit = path.at(i).unicode();
    return unit >= FIRST_KEPT_BYTE && unit <= LAST_KEPT_BYTE && !(i > 0 && path.at(i - 1).isHighSurrogate());
}

}  // namespace

namespace NativePath {

QString fromBytes(const QByteArray& name)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.constData());
    QString path;
    path.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        char32_t codePoint = 0;
        const int length = sequenceAt(bytes + i, name.size() - i, &codePoint);
        if (length == 0) {
            path += QChar(char16_t(FIRST_KEPT_BYTE + (bytes[i] - 0x80)));
            ++i;
            continue;
        }
        path += QString::fromUcs4(&codePoint, 1);
        i += length;
    }
    return path;
}

QByteArray toBytes(const QString& path)
{
    QByteArray name;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isKeptByteAt(path, i))
            continue;
        name += QStringView(path).sliced(runStart, i - runStart).toUtf8();
        name += char(0x80 + (path.at(i).unicode() - FIRST_KEPT_BYTE));
        runStart = i + 1;
    }
    name += QStringView(path).sliced(runStart).toUtf8();
    return name;
}

bool holdsForeignBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isKeptByteAt(path, i))
            return true;
    }
    return false;
}

QString absolute(const QString& path)
{
    char folder[PATH_MAX];
    const QString workingFolder = ::getcwd(folder, sizeof folder) ? fromBytes(QByteArray(folder)) : QString();
    if (!holdsForeignBytes(path) && !holdsForeignBytes(workingFolder))
        return QFileInfo(path).absoluteFilePath();
    // Qt would take the kept bytes out of the working folder's name: the path is made here.
    if (QDir::isAbsolutePath(path) || workingFolder.isEmpty())
        return QDir::cleanPath(path);
    return QDir::cleanPath(workingFolder + QLatin1Char('/') + path);
}

}  // namespace NativePath
