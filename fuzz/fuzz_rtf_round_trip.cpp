// RTF round trip: read arbitrary bytes, write, read, write. Writing what was read and reading it
// back must change nothing: the second file has the same bytes as the first, and both documents
// have the same text in the same colours. Like the reader target, no application object.
#include <QByteArray>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "rtfreader.h"
#include "rtfwriter.h"

namespace {

// A document as the user sees it: its text, blocks ended by LF, and the colour of each UTF-16
// unit (none where the text has the default colour).
struct ColouredText {
    QString text;
    std::vector<std::optional<QRgb>> colours;

    bool operator==(const ColouredText& other) const
    {
        return text == other.text && colours == other.colours;
    }
};

ColouredText colouredText(const QTextDocument& document)
{
    ColouredText result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            result.text += u'\n';
            result.colours.push_back(std::nullopt);
        }
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            QTextCharFormat format = fragment.fragment().charFormat();
            std::optional<QRgb> colour;
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                colour = format.foreground().color().rgb();
            QString text = fragment.fragment().text();
            result.text += text;
            result.colours.insert(result.colours.end(), text.size(), colour);
        }
    }
    return result;
}

void printDifference(const ColouredText& first, const ColouredText& second)
{
    qsizetype at = 0;
    while (at < first.text.size() && at < second.text.size() && first.text[at] == second.text[at]
           && first.colours[at] == second.colours[at])
        ++at;
    std::fprintf(stderr, "documents differ at UTF-16 unit %lld: first read U+%04X, second U+%04X\n",
                 static_cast<long long>(at),
                 at < first.text.size() ? first.text[at].unicode() : 0u,
                 at < second.text.size() ? second.text[at].unicode() : 0u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument first;
    readRtf(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &first);
    QByteArray written = writeRtf(first);

    QTextDocument second;
    readRtf(written, &second);
    QByteArray rewritten = writeRtf(second);

    ColouredText firstText = colouredText(first);
    ColouredText secondText = colouredText(second);
    if (!(firstText == secondText))
        printDifference(firstText, secondText);
    FUZZ_CHECK(firstText == secondText);
    if (rewritten != written)
        std::fprintf(stderr, "first written:\n%s\nsecond written:\n%s\n", written.constData(),
                     rewritten.constData());
    FUZZ_CHECK(rewritten == written);
    return 0;
}
