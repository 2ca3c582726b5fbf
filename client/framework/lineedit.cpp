#include "lineedit.h"

#include "wnd.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

namespace {

// Sees every change of the field's text with the text it had before, and cuts the inserted part
// at its first line break. What lies between the parts common to the start and the end of both
// texts is what was inserted.
class LineBreakCutter : public QValidator {
public:
    LineBreakCutter(const QString& text, QObject* parent) : QValidator(parent), m_previous(text) {}

    State validate(QString& input, int& pos) const override
    {
        static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
        if (input.contains(lineBreak)) {
            const QString& before = m_previous;
            int prefix = 0;
            while (prefix < before.size() && prefix < input.size() && before[prefix] == input[prefix])
                ++prefix;
            int suffix = 0;
            while (suffix < before.size() - prefix && suffix < input.size() - prefix &&
                   before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix])
                ++suffix;
            QString inserted = input.mid(prefix, input.size() - prefix - suffix);
            const int cut = int(inserted.indexOf(lineBreak));
            if (cut >= 0)
                inserted.truncate(cut);
            input = input.left(prefix) + inserted + input.right(suffix);
            pos = prefix + int(inserted.size());
        }
        m_previous = input;
        return Acceptable;
    }

private:
    mutable QString m_previous;
};

}  // namespace

void AfxCutInsertedTextAtLineBreak(CWnd* pEdit)
{
    auto* edit = pEdit ? qobject_cast<QLineEdit*>(pEdit->GetSafeHwnd()) : nullptr;
    if (edit)
        edit->setValidator(new LineBreakCutter(edit->text(), edit));
}
