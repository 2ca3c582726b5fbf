#include "singlelineedit.h"

#include "cp932codec.h"
#include "wireline.h"

#include <QScopedValueRollback>
#include <QValidator>

#include <optional>
#include <utility>

// Sees every edit with the text the field had before it. What lies between the parts common to
// the start and the end of both texts is what was put in, and only that is cut.
//
// The field would forget its undo history if the validator changed the text of an edit, so an
// edit of the user's that needs cutting is refused (the field takes it back, history and all) and
// its cut part is handed back to be inserted as an edit of its own. Text set by the program has
// no history to keep and is cut in place.
class SingleLineEdit::InsertionCutter : public QValidator {
public:
    explicit InsertionCutter(QLineEdit* edit) : QValidator(edit), m_previous(edit->text())
    {
        // Every change, the program's included, is the reference for the next edit.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_previous = text; });
    }

    void setMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }
    int maxBytes() const { return m_maxBytes; }
    bool passesLinesOn = false;

    // Set while the field handles an event: the edits then come from the user.
    bool userEditing = false;

    // The cut part of the last edit refused, to be inserted in its place.
    std::optional<QString> takeRefusedInsertion() { return std::exchange(m_refusedInsertion, std::nullopt); }
    // The text with lines of the last edit refused, to be passed on.
    std::optional<QString> takeLinesPutIn() { return std::exchange(m_linesPutIn, std::nullopt); }

    State validate(QString& input, int& pos) const override
    {
        const bool tooLong = m_maxBytes > 0 && Cp932::byteLength(input) > m_maxBytes;
        if (firstLineBreak(input) < 0 && !tooLong)
            return Acceptable;

        const QString& before = m_previous;
        // Neither part ends between the two halves of a surrogate pair: a cut there would leave
        // one half alone.
        qsizetype prefix = 0;
        while (prefix < before.size() && prefix < input.size() && before[prefix] == input[prefix])
            ++prefix;
        if (prefix > 0 && input[prefix - 1].isHighSurrogate())
            --prefix;
        qsizetype suffix = 0;
        while (suffix < before.size() - prefix && suffix < input.size() - prefix &&
               before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix])
            ++suffix;
        if (suffix > 0 && input[input.size() - suffix].isLowSurrogate())
            --suffix;
        const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
        if (userEditing && passesLinesOn && firstLineBreak(inserted) >= 0) {
            m_linesPutIn = input;
            return Invalid;
        }
        QString cut = firstLine(inserted);
        if (m_maxBytes > 0) {
            const QString kept = input.left(prefix) + input.right(suffix);
            cut = Cp932::leftBytes(cut, std::max(0, m_maxBytes - Cp932::byteLength(kept)));
        }
        if (cut == inserted)
            return Acceptable;  // a text given too long by the program, shortened by the user

        if (userEditing) {
            m_refusedInsertion = cut;
            return Invalid;
        }
        input = input.left(prefix) + cut + input.right(suffix);
        pos = int(prefix + cut.size());
        return Acceptable;
    }

private:
    QString m_previous;
    int m_maxBytes = 0;
    mutable std::optional<QString> m_refusedInsertion;
    mutable std::optional<QString> m_linesPutIn;
};

SingleLineEdit::SingleLineEdit(QWidget* parent) : QLineEdit(parent)
{
    m_cutter = new InsertionCutter(this);
    setValidator(m_cutter);
}

void SingleLineEdit::setMaxBytes(int maxBytes)
{
    m_cutter->setMaxBytes(maxBytes);
}

int SingleLineEdit::maxBytes() const
{
    return m_cutter->maxBytes();
}

void SingleLineEdit::setPassesLinesOn(bool passesLinesOn)
{
    m_cutter->passesLinesOn = passesLinesOn;
}

bool SingleLineEdit::event(QEvent* event)
{
    if (!m_cutter)
        return QLineEdit::event(event);  // still being made (the cutter's own ChildAdded)
    bool handled = false;
    {
        const QScopedValueRollback<bool> userEditing(m_cutter->userEditing, true);
        handled = QLineEdit::event(event);
    }
    // The field has taken the refused edit back, selection included: its cut part goes in instead,
    // or its lines are passed on.
    if (const std::optional<QString> cut = m_cutter->takeRefusedInsertion()) {
        if (!cut->isEmpty() || hasSelectedText())
            insertAsOneStep(*cut);
    }
    if (const std::optional<QString> lines = m_cutter->takeLinesPutIn())
        emit linesPutIn(*lines);
    return handled;
}

void SingleLineEdit::insertAsOneStep(const QString& text)
{
    // Replacing a selection starts a step of its own; a plain insertion is parted from what was
    // typed before it.
    if (!hasSelectedText())
        endUndoStep();
    insert(text);
    endUndoStep();
}

// The field ends an undo step whenever its cursor moves (that is how its own paste parts itself
// from the typing around it); a move there and back ends one without changing anything.
void SingleLineEdit::endUndoStep()
{
    const int position = cursorPosition();
    const int neighbour = position > 0 ? position - 1 : position + 1;
    if (neighbour > text().size())
        return;  // an empty field: nothing before to keep apart
    setCursorPosition(neighbour);
    setCursorPosition(position);
}
