// Lines as the log shows them: the text and the colour of every part of it.
#pragma once

#include "textcolour.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <ostream>
#include <vector>

struct ShownLine {
    QString text;
    QRgb colour = 0;

    bool operator==(const ShownLine& other) const
    {
        return text == other.text && colour == other.colour;
    }
};

inline void PrintTo(const ShownLine& line, std::ostream* os)
{
    *os << '"' << line.text.toStdString() << "\" #" << std::hex << (line.colour & 0xFFFFFF) << std::dec;
}

// A colour of the connection as the log shows it.
inline QRgb rgbOf(const TextColour& colour)
{
    return qRgb(colour.red, colour.green, colour.blue);
}

// Whether line is one of the session's own about what: "―― HH:MM:SS what ――".
inline bool isEventLine(const QString& line, const QString& what)
{
    return QRegularExpression(QStringLiteral("^―― \\d\\d:\\d\\d:\\d\\d %1 ――$").arg(QRegularExpression::escape(what)))
        .match(line)
        .hasMatch();
}

// A colour mark for a line whose parts differ in colour.
constexpr QRgb MIXED_COLOURS = 0x1000000;

// The non-empty lines of a document, each with the colour all its parts have (or MIXED_COLOURS).
inline std::vector<ShownLine> shownLinesOf(const QTextDocument& document)
{
    std::vector<ShownLine> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        ShownLine line{block.text(), 0};
        bool first = true;
        for (auto part = block.begin(); !part.atEnd(); ++part) {
            const QRgb colour = part.fragment().charFormat().foreground().color().rgb();
            if (first)
                line.colour = colour;
            else if (colour != line.colour)
                line.colour = MIXED_COLOURS;
            first = false;
        }
        lines.push_back(line);
    }
    return lines;
}
