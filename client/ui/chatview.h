// The chat log: a read-only rich-text view that fills the main window and shows the log document,
// whose lines the chat session appends in their colours. While the reader is at the end of the
// log, new lines come into view; a reader who has scrolled back stays where they are. Its text can
// be selected and copied by mouse and keyboard.
#pragma once

#include <QTextEdit>

class ChatView : public QTextEdit {
    Q_OBJECT

public:
    // The main window gives it the log document's QTextDocument with setDocument().
    explicit ChatView(QWidget* parent = nullptr);

private:
    // Keeps the end of the log in view while the reader is there.
    void followTheEnd();

    bool m_followsEnd = true;  // the reader is at the end of the log
};
