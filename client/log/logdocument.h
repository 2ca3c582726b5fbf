// The log as a document: the text of the chat view with its colours, the file it was last opened
// from or saved to, and RTF open and save. File paths stay native strings from the file dialog to
// the disk.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <functional>
#include <utility>

class QTextDocument;

class LogDocument : public QObject {
    Q_OBJECT

public:
    // The largest log that is read: no chat log comes near it, and reading without a bound would
    // freeze the window on a huge file.
    static constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;
    // The most lines the log keeps: beyond them the oldest go, DROPPED_LINES at a time (removing
    // lines at the top costs a view as much for one line as for a thousand).
    static constexpr int MAX_LINES = 100000;
    static constexpr int DROPPED_LINES = 1000;

    explicit LogDocument(QObject* parent = nullptr);

    // The text that the chat view shows.
    QTextDocument* textDocument() const;

    // The file the log was last opened from or saved to; empty for a new log.
    QString filePath() const;
    bool isModified() const;

    // Adds text as one line at the end of the log in colour. Nothing the server wrote can be undone,
    // and the log never counts as changed by it. Once the edit it is part of has ended, the log is
    // cut to MAX_LINES.
    void appendLine(const QString& text, const QColor& colour);
    // Adds a line of the program's own (the connection lost, and back) in a look that no record
    // can take: grey italic on a tinted ground. A record carries a colour of its sender's choice
    // and nothing else.
    void appendEventLine(const QString& text);
    // The lines appended from beginAppending() to endAppending() are one edit, which a view lays
    // out once at its end instead of once per line: what a flood of lines costs. Nothing else
    // (no event loop) may run between the two. Either does nothing when it does not apply.
    void beginAppending();
    void endAppending();

    // Empties the log (a new, untitled document). No undo history is left.
    void clear();
    // Replaces the log with the RTF file's text and colours (plain text when the file is not RTF).
    // No undo history is left and the log counts as unmodified. Only a regular file of at most
    // MAX_FILE_BYTES is read. On failure the log is unchanged and errorMessage (when given) says
    // why, for the user. A large file is read in parts, with betweenParts (when given) called
    // between them: a window lets its events in there. Lines appended meanwhile come after the
    // file's text. Of a file beyond the reader's budget (RtfBudget, its paragraphs MAX_LINES) the
    // log takes what fits, and then keeps no file name, so that a save cannot put the part in place
    // of the whole: loadedPartly() tells. path may hold bytes that are not UTF-8 (NativePath); the
    // log then keeps no file name either.
    bool load(const QString& path, QString* errorMessage = nullptr,
              const std::function<void()>& betweenParts = std::function<void()>());
    // Whether the last load() left some of its file out.
    bool loadedPartly() const;
    // Writes the log as RTF. A failed save leaves an existing file as it was.
    bool save(const QString& path, QString* errorMessage = nullptr);

signals:
    // The log has reached MAX_LINES and its oldest lines have begun to go: once, until the log is
    // emptied or replaced.
    void oldestLinesDropped();

private:
    void insertLine(const QString& text, const QTextCharFormat& look);
    // Drops the oldest lines beyond MAX_LINES.
    void dropOldestLines();
    void layOut(const std::function<void()>& betweenParts);

    QTextDocument* m_document;
    QString m_filePath;
    QTextCursor m_appending;  // from beginAppending() to endAppending(): the cursor of the edit
    bool m_droppedLines = false;
    bool m_loading = false;
    // Lines appended while a file loads, added after its text.
    QList<std::pair<QString, QTextCharFormat>> m_appendedWhileLoading;
    bool m_loadedPartly = false;
};
