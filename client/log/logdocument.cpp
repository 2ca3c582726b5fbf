#include "logdocument.h"

#include "nativepath.h"
#include "regularfile.h"
#include "rtfreader.h"
#include "rtfwriter.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace {

const QString OPEN_FAILED_MESSAGE = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを開けませんでした。");
const QString SAVE_FAILED_MESSAGE = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを保存できませんでした。");

// The program's own lines: legible on the white page, and in print or a word processor after saving.
const QColor EVENT_FOREGROUND(0x5A, 0x5A, 0x5A);
const QColor EVENT_BACKGROUND(0xE4, 0xEA, 0xF2);

// Undo off while it lives, which also drops any history there was (a view may have turned undo
// on); then as it was.
class WithoutUndo {
public:
    explicit WithoutUndo(QTextDocument* document) : m_document(document), m_wasEnabled(document->isUndoRedoEnabled())
    {
        m_document->setUndoRedoEnabled(false);
    }
    ~WithoutUndo() { m_document->setUndoRedoEnabled(m_wasEnabled); }
    WithoutUndo(const WithoutUndo&) = delete;
    WithoutUndo& operator=(const WithoutUndo&) = delete;

private:
    QTextDocument* m_document;
    bool m_wasEnabled;
};

bool fail(QString* errorMessage, const QString& message)
{
    if (errorMessage)
        *errorMessage = message;
    return false;
}

}  // namespace

LogDocument::LogDocument(QObject* parent) : QObject(parent), m_document(new QTextDocument(this))
{
    // The log is read-only: nothing in it is ever undone, so it keeps no undo history.
    m_document->setUndoRedoEnabled(false);
}

QTextDocument* LogDocument::textDocument() const
{
    return m_document;
}

QString LogDocument::filePath() const
{
    return m_filePath;
}

bool LogDocument::isModified() const
{
    return m_document->isModified();
}

void LogDocument::appendLine(const QString& text, const QColor& colour)
{
    QTextCharFormat look;
    look.setForeground(colour);
    insertLine(text, look);
}

void LogDocument::appendEventLine(const QString& text)
{
    QTextCharFormat look;
    look.setForeground(EVENT_FOREGROUND);
    look.setBackground(EVENT_BACKGROUND);
    look.setFontItalic(true);
    insertLine(text, look);
}

void LogDocument::insertLine(const QString& text, const QTextCharFormat& look)
{
    if (m_loading) {
        m_appendedWhileLoading.append({text, look});
        return;
    }
    const bool alone = m_appending.isNull();
    beginAppending();
    const WithoutUndo noUndo(m_document);
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    // Only the line's own look: none of an event line's (or of a loaded file's) before it.
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::FontItalic);
    format.clearBackground();
    format.merge(look);
    cursor.insertText(text, format);
    cursor.insertBlock();
    m_document->setModified(false);
    if (alone)
        endAppending();
}

void LogDocument::beginAppending()
{
    if (!m_appending.isNull() || m_loading)
        return;
    m_appending = QTextCursor(m_document);
    m_appending.beginEditBlock();
}

void LogDocument::endAppending()
{
    if (m_appending.isNull())
        return;
    {
        const WithoutUndo noUndo(m_document);
        m_appending.endEditBlock();
    }
    m_appending = QTextCursor();
    dropOldestLines();
    m_document->setModified(false);
}

void LogDocument::dropOldestLines()
{
    // The last block is the empty one after the last line.
    const int lines = m_document->blockCount() - 1;
    if (lines <= MAX_LINES)
        return;
    const WithoutUndo noUndo(m_document);
    QTextCursor oldest(m_document);
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, lines - MAX_LINES + DROPPED_LINES);
    oldest.removeSelectedText();
    if (!std::exchange(m_droppedLines, true))
        emit oldestLinesDropped();
}

void LogDocument::clear()
{
    endAppending();
    m_document->setUndoRedoEnabled(false);  // a view may have turned undo on; off empties its stacks
    m_document->clear();
    m_document->setModified(false);
    m_filePath.clear();
    m_droppedLines = false;
}

bool LogDocument::load(const QString& path, QString* errorMessage, const std::function<void()>& betweenParts)
{
    // Read whole before the log is touched, so that a failure leaves the log as it was.
    QByteArray rtf;
    if (!readRegularFile(path, MAX_FILE_BYTES, &rtf))
        return fail(errorMessage, OPEN_FAILED_MESSAGE);
    endAppending();
    m_document->setUndoRedoEnabled(false);  // as in clear(): the loading is not undoable
    m_loading = true;
    {
        RtfBudget budget;
        budget.paragraphs = MAX_LINES;
        RtfReading reading(rtf, m_document, budget);
        while (reading.readPart()) {
            if (betweenParts)
                betweenParts();
        }
        m_loadedPartly = !reading.tookAll();
    }
    if (betweenParts)
        layOut(betweenParts);
    m_loading = false;
    m_document->setModified(false);
    // Saving goes through Qt, which cannot name a file whose name is not UTF-8: such a log is
    // saved under a name the user chooses.
    m_filePath = m_loadedPartly || NativePath::holdsForeignBytes(path) ? QString() : path;
    m_droppedLines = false;
    for (const auto& [text, look] : std::exchange(m_appendedWhileLoading, {}))
        insertLine(text, look);
    return true;
}

// The document's layout comes in parts too: a view that shows the end of a document not yet laid
// out (as the chat view does) would lay all of it out at once.
void LogDocument::layOut(const std::function<void()>& betweenParts)
{
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    QElapsedTimer part;
    part.start();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        if (part.elapsed() >= RtfReading::PART_MILLISECONDS) {
            betweenParts();
            part.restart();
        }
    }
}

bool LogDocument::loadedPartly() const
{
    return m_loadedPartly;
}

bool LogDocument::save(const QString& path, QString* errorMessage)
{
    // Written beside the old file and renamed over it: a failed save keeps the old file.
    endAppending();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(errorMessage, SAVE_FAILED_MESSAGE);
    const QByteArray rtf = writeRtf(*m_document);
    // Flushed before the commit: QSaveFile's commit does not notice a write that fails while its
    // buffer is flushed (a full disk), and would put the cut file in place of the old one.
    if (file.write(rtf) != rtf.size() || !file.flush() || !file.commit())
        return fail(errorMessage, SAVE_FAILED_MESSAGE);
    m_document->setModified(false);
    m_filePath = path;
    return true;
}
