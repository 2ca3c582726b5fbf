// The log as a document: the text of the chat view with its colours, the file it was last opened
// from or saved to, and RTF open and save. File paths stay native strings from the file dialog to
// the disk.
#pragma once

#include <QObject>
#include <QString>

class QColor;
class QTextCharFormat;
class QTextDocument;

class LogDocument : public QObject {
    Q_OBJECT

public:
    // The largest log that is read: no chat log comes near it, and reading without a bound would
    // freeze the window on a huge file.
    static constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;

    explicit LogDocument(QObject* parent = nullptr);

    // The text that the chat view shows.
    QTextDocument* textDocument() const;

    // The file the log was last opened from or saved to; empty for a new log.
    QString filePath() const;
    bool isModified() const;

    // Adds text as one line at the end of the log in colour. Nothing the server wrote can be undone,
    // and the log never counts as changed by it.
    void appendLine(const QString& text, const QColor& colour);
    // Adds a line of the program's own (the connection lost, and back) in a look that no record
    // can take: grey italic on a tinted ground. A record carries a colour of its sender's choice
    // and nothing else.
    void appendEventLine(const QString& text);

    // Empties the log (a new, untitled document). No undo history is left.
    void clear();
    // Replaces the log with the RTF file's text and colours (plain text when the file is not RTF).
    // No undo history is left and the log counts as unmodified. Only a regular file of at most
    // MAX_FILE_BYTES is read. On failure the log is unchanged and errorMessage (when given) says
    // why, for the user.
    bool load(const QString& path, QString* errorMessage = nullptr);
    // Writes the log as RTF. A failed save leaves an existing file as it was.
    bool save(const QString& path, QString* errorMessage = nullptr);

private:
    void insertLine(const QString& text, const QTextCharFormat& look);

    QTextDocument* m_document;
    QString m_filePath;
};
