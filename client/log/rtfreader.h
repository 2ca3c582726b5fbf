// Reading RTF into the log: its text and text colours. It takes what common word processors write
// and skips what it does not know; malformed input gives what could be read, never a crash. A
// budget bounds what one file can cost, and a large file is read in parts, between which a window
// can let its events in.
#pragma once

#include <QByteArray>

#include <memory>

class QTextDocument;

// The most that is read of one file: past any of these, reading stops (for a paragraph: that
// paragraph's text stops) and the document holds what fits. Each keeps a hostile file's time and
// memory within bounds that no chat log comes near: a log Brisko wrote fits whole.
struct RtfBudget {
    int paragraphs = 100000;
    // Laying a word out takes time that grows with the square of its length: a paragraph of one
    // word this long takes a few milliseconds.
    int paragraphCharacters = 4096;
    qint64 characters = 8 * 1024 * 1024;
    int colours = 100001;  // one per line of the largest log and the automatic colour
    int fonts = 4096;
};

// Reads RTF (or, when the input is not RTF, plain code page 932 text) into document in parts,
// replacing its content. The whole reading is one edit of the document, which a view lays out
// once it has ended, in steps of its own.
class RtfReading {
public:
    // rtf must outlive the reading.
    RtfReading(const QByteArray& rtf, QTextDocument* document, const RtfBudget& budget = RtfBudget());
    ~RtfReading();
    RtfReading(const RtfReading&) = delete;
    RtfReading& operator=(const RtfReading&) = delete;

    // Reads on for about PART_MILLISECONDS. False once everything has been read (or the budget
    // has run out): the document then holds the text.
    bool readPart();
    // Whether the whole input fitted the budget; false when some of it was left out.
    bool tookAll() const;

    static constexpr int PART_MILLISECONDS = 20;

    class Reader;

private:
    std::unique_ptr<Reader> m_reader;
};

// Replaces document's content with the RTF's text and colours, all at once, within the budget.
// Input that is not RTF is taken as plain code page 932 text.
void readRtf(const QByteArray& rtf, QTextDocument* document, const RtfBudget& budget = RtfBudget());
