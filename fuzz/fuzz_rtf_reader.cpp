// The RTF reader on arbitrary bytes: whatever it is given, it fills the document without a fault.
// Text and colours need no application object, so there is none (and no font set-up).
#include <QByteArray>
#include <QTextDocument>

#include <cstdint>

#include "rtfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument document;
    readRtf(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
            &document);
    document.toPlainText();
    return 0;
}
