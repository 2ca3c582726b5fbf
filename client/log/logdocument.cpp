#include "logdocument.h"

#include "regularfile.h"
#include "rtfreader.h"
#include "rtfwriter.h"

#include <QColor>
#include <QSaveFile>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString OPEN_FAILED_MESSAGE = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを開けませんでした。");
const QString SAVE_FAILED_MESSAGE = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを保存できませんでした。");

// The program's own lines: legible on the white page, and in print or a word processor after saving.
const QColor EVENT_FOREGROUND(0x5A, 0x5A, 0x5A);
const QColor EVENT_BACKGROUND(0xE4, 0xEA, 0xF2);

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
    // Switching undo off also drops any history there was (a view may have turned it on).
    const bool undoEnabled = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);

    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    // Only the line's own look: none of an event line's (or of a loaded file's) before it.
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::FontItalic);
    format.clearBackground();
    format.merge(look);
    // One edit, so that a view lays the new line out once.
    cursor.beginEditBlock();
    cursor.insertText(text, format);
    cursor.insertBlock();
    cursor.endEditBlock();

    m_document->setUndoRedoEnabled(undoEnabled);
    m_document->setModified(false);
}

void LogDocument::clear()
{
    m_document->setUndoRedoEnabled(false);  // a view may have turned undo on; off empties its stacks
    m_document->clear();
    m_document->setModified(false);
    m_filePath.clear();
}

bool LogDocument::load(const QString& path, QString* errorMessage)
{
    // Read whole before the log is touched, so that a failure leaves the log as it was.
    QByteArray rtf;
    if (!readRegularFile(path, MAX_FILE_BYTES, &rtf))
        return fail(errorMessage, OPEN_FAILED_MESSAGE);
    m_document->setUndoRedoEnabled(false);  // as in clear(): the loading is not undoable
    readRtf(rtf, m_document);
    m_document->setModified(false);
    m_filePath = path;
    return true;
}

bool LogDocument::save(const QString& path, QString* errorMessage)
{
    // Written beside the old file and renamed over it: a failed save keeps the old file.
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
