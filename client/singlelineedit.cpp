#include "singlelineedit.h"

#include "cp932codec.h"

#include <QRegularExpression>
#include <QValidator>

// Sees every edit of the user with the text the field had before it. What lies between the parts
// common to the start and the end of both texts is what was put in, and only that is cut.
class SingleLineEdit::InsertionCutter : public QValidator {
public:
    explicit InsertionCutter(QLineEdit* edit) : QValidator(edit), m_previous(edit->text())
    {
        // Every change, the program's included, is the reference for the next edit.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_previous = text; });
    }

    void setMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }
    int maxBytes() const { return m_maxBytes; }

    State validate(QString& input, int& pos) const override
    {
        static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
        const bool tooLong = m_maxBytes > 0 && Cp932::byteLength(input) > m_maxBytes;
        if (!input.contains(lineBreak) && !tooLong)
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
        QString inserted = input.mid(prefix, input.size() - prefix - suffix);
        const qsizetype breakAt = inserted.indexOf(lineBreak);
        if (breakAt >= 0)
            inserted.truncate(breakAt);
        const QString kept = input.left(prefix) + input.right(suffix);
        if (m_maxBytes > 0)
            inserted = Cp932::leftBytes(inserted, std::max(0, m_maxBytes - Cp932::byteLength(kept)));

        input = input.left(prefix) + inserted + input.right(suffix);
        pos = int(prefix + inserted.size());
        return Acceptable;
    }

private:
    QString m_previous;
    int m_maxBytes = 0;
};

SingleLineEdit::SingleLineEdit(QWidget* parent)
    : QLineEdit(parent), m_cutter(new InsertionCutter(this))
{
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
