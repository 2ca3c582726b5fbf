#include "rtfwriter.h"

// Placeholder until the writer is written.

QByteArray writeRtf(const QTextDocument&)
{
    return QByteArray();
}
