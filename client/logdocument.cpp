#include "logdocument.h"

#include "rtfreader.h"
#include "rtfwriter.h"

#include <QFile>
#include <QSaveFile>
#include <QTextDocument>

namespace {

const QString OPEN_FAILED_MESSAGE = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを開けませんでした。");
const QString SAVE_FAILED_MESSAGE = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを保存できませんでした。");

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

void LogDocument::clear()
{
    m_document->setUndoRedoEnabled(false);  // a view may have turned undo on; off empties its stacks
    m_document->clear();
    m_document->setModified(false);
    setFilePath(QString());
}

bool LogDocument::load(const QString& path, QString* errorMessage)
{
    // Read whole before the log is touched, so that a failure leaves the log as it was.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(errorMessage, OPEN_FAILED_MESSAGE);
    const QByteArray rtf = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(errorMessage, OPEN_FAILED_MESSAGE);
    m_document->setUndoRedoEnabled(false);  // as in clear(): the loading is not undoable
    readRtf(rtf, m_document);
    m_document->setModified(false);
    setFilePath(path);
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
    setFilePath(path);
    return true;
}

void LogDocument::setFilePath(const QString& path)
{
    if (path == m_filePath)
        return;
    m_filePath = path;
    emit filePathChanged(m_filePath);
}
