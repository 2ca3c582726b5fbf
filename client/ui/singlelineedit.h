// A one-line text field whose text becomes (part of) one line of the chat protocol.
#pragma once

#include <QLineEdit>

// Text put in by the user in one go (typed, pasted, dropped, committed by an input method) is cut
// at its first CR or LF, so the field never holds a line break that would start a second protocol
// line; or, where the field passes lines on, it is not put in and linesPutIn() gives the lines.
// With a byte limit, input beyond that many code page 932 bytes is refused the way a fixed buffer
// would refuse it, never splitting a character. What the user puts in stays one undoable step,
// cut or not; text set by the program is held to the same rules (and always cut).
class SingleLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* parent = nullptr);

    // 0, the default, means no limit. Text set with setText() is held to the limit too.
    void setMaxBytes(int maxBytes);
    int maxBytes() const;
    // Off by default: a line break the user puts in cuts the text put in.
    void setPassesLinesOn(bool passesLinesOn);

signals:
    // The user put in text with a line break while the field passes lines on: text is the
    // field's text as it would be with it (line breaks and all). The field is left as it was.
    void linesPutIn(const QString& text);

protected:
    // The user's edits arrive as events (keys, input methods, drops, the context menu's paste).
    bool event(QEvent* event) override;

private:
    class InsertionCutter;

    // Inserts text as the user's own edit: one step of the undo history, apart from the steps
    // before and after it.
    void insertAsOneStep(const QString& text);
    void endUndoStep();

    InsertionCutter* m_cutter = nullptr;
};
