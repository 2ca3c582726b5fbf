// The RTF reader on arbitrary bytes: whatever it is given, it fills the document without a fault.
#include <QByteArray>
#include <QTextDocument>

#include <cstdint>

#include "offscreen_application.h"
#include "rtfreader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument document;
    readRtf(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
            &document);
    document.toPlainText();
    return 0;
}
