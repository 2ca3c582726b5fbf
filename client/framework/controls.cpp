/*
 * Turns a dialog template into live Qt widgets, each paired with a window wrapper, and lets the
 * edit wrapper answer edit-control messages. The template's font is chosen first because the
 * dialog units, and so every position and size, are measured from it. Clicks and typing then reach
 * the parent window as commands carrying the item's id.
 */
#include "controls.h"

#include "cp932.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QIcon>
#include <QValidator>

namespace {

// Refuses any text longer than a number of code page 932 bytes.
class ByteLengthValidator : public QValidator {
public:
    ByteLengthValidator(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString& input, int& /*pos*/) const override
    {
        // Invalid makes the line edit reject the change outright. The count is in encoded bytes,
        // so a limit of 5 admits two kanji of two bytes each and one ASCII letter, but not three
        // kanji.
        return AfxFromUnicode(input).GetLength() <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

QString FontFamilyFor(const char* faceName)
{
    // The templates name a Japanese proportional Gothic; use one that this system has.
    const QString gothic = AfxJapaneseGothicFamily();
    if (!gothic.isEmpty())
        return gothic;
    const QString named = AfxToUnicode(CString(faceName));
    // A family that is not installed yields an empty name, which leaves the choice of font to Qt.
    return QFontDatabase::families().contains(named) ? named : QString();
}

QWidget* CreateControl(const AfxDialogItem& item, QWidget* parent)
{
    const QString text = AfxToUnicode(CString(item.text ? item.text : ""));
    switch (item.kind) {
    case CTRL_EDITTEXT: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((item.style & WS_BORDER) != 0);
        return edit;
    }
    case CTRL_PUSHBUTTON:
    case CTRL_DEFPUSHBUTTON: {
        auto* button = new QPushButton(text, parent);
        // In a dialog, an auto-default button becomes the default when it gets the focus, and
        // Enter would then press it instead of the template's default button.
        button->setAutoDefault(false);
        button->setDefault(item.kind == CTRL_DEFPUSHBUTTON);
        return button;
    }
    case CTRL_LTEXT:
    case CTRL_RTEXT: {
        auto* label = new QLabel(text, parent);
        Qt::Alignment align = item.kind == CTRL_RTEXT ? Qt::AlignRight : Qt::AlignLeft;
        align |= (item.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(align);
        // Without this Qt guesses the format, and text that looks like markup would be rendered as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case CTRL_ICON: {
        auto* label = new QLabel(parent);
        if (const AfxIconResource* icon = AfxFindIcon(item.iconId))
            label->setPixmap(QPixmap(icon->xpm32));
        return label;
    }
    case CTRL_STATIC: {
        auto* label = new QLabel(parent);
        if (item.style & SS_SUNKEN)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (item.style & SS_WHITERECT) {
            // A label does not paint its own background by default, so the white palette colour
            // set below would not show without this.
            label->setAutoFillBackground(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, Qt::white);
            label->setPalette(palette);
        }
        return label;
    }
    }
    // A kind with no case above gives no widget, and the caller skips the item.
    return nullptr;
}

std::unique_ptr<CWnd> WrapperFor(AfxControlKind kind)
{
    switch (kind) {
    case CTRL_EDITTEXT:
        return std::make_unique<CEdit>();
    case CTRL_PUSHBUTTON:
    case CTRL_DEFPUSHBUTTON:
        return std::make_unique<CButton>();
    default:
        return std::make_unique<CStatic>();
    }
}

}  // namespace

IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)

void CEdit::LimitText(int nChars)
{
    auto* edit = qobject_cast<QLineEdit*>(m_pWidget);
    if (!edit)
        return;
    // setValidator does not delete the validator it replaces; each call would leave one more child
    // on the edit until the edit itself is destroyed.
    delete edit->validator();
    edit->setValidator(nChars > 0 ? new ByteLengthValidator(nChars, edit) : nullptr);
}

void CEdit::SetSel(int nStart, int nEnd)
{
    auto* edit = qobject_cast<QLineEdit*>(m_pWidget);
    if (!edit)
        return;
    // The pair 0 and -1 selects everything, and a start of -1 clears the selection. Otherwise the
    // end is exclusive and Qt wants a length: 2 and 5 select three characters from position 2.
    if (nStart == 0 && nEnd == -1)
        edit->selectAll();
    else if (nStart == -1)
        edit->deselect();
    else
        edit->setSelection(nStart, nEnd - nStart);
}

// With no line edit attached every message returns 0 and the base class is not asked.
LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* edit = qobject_cast<QLineEdit*>(m_pWidget);
    if (!edit)
        return 0;
    switch (message) {
    case EM_LINELENGTH:
        // A single-line edit has one line: its length in bytes.
        return AfxFromUnicode(edit->text()).GetLength();
    case EM_LIMITTEXT:
        LimitText(int(wParam));
        return 0;
    case EM_SETSEL:
        SetSel(int(wParam), int(lParam));
        return 0;
    case EM_SETREADONLY:
        edit->setReadOnly(wParam != 0);
        return 1;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

QString AfxJapaneseGothicFamily()
{
    // The order is the preference: the first candidate installed wins, whatever order the system
    // lists its families in.
    const QStringList candidates = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                    QStringLiteral("Noto Sans CJK JP")};
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (installed.contains(family))
            return family;
    }
    return QString();
}

void AfxSetControlId(QWidget* widget, int id)
{
    // A dynamic property lets any widget class carry the id without being subclassed.
    widget->setProperty("afxControlId", id);
}

QFont AfxTemplateFont(const AfxDialogTemplate& dialogTemplate)
{
    QFont font(FontFamilyFor(dialogTemplate.faceName));
    // A template without a positive point size gets 9 points, since Qt rejects sizes of zero or
    // less.
    font.setPointSize(dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 9);
    return font;
}

AfxDialogUnits AfxDialogUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The alphabet has 52 letters, so dividing by 26 gives twice the average width; adding 1 and
    // halving rounds it. An advance of 338 pixels gives 13, then 14 / 2 = 7 for a true average of
    // 6.5.
    const int averageWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    return AfxDialogUnits{averageWidth > 0 ? averageWidth : 6, metrics.height() > 0 ? metrics.height() : 13};
}

void AfxCreateTemplateControls(CWnd* parent, const AfxDialogTemplate& dialogTemplate,
                               std::vector<std::unique_ptr<CWnd>>& owned, int* width, int* height)
{
    QWidget* parentWidget = parent->GetSafeHwnd();
    const QFont font = AfxTemplateFont(dialogTemplate);
    // Set on the parent so that the controls created below inherit the font the units are measured
    // with; otherwise their text might not fit its rectangles.
    parentWidget->setFont(font);
    const AfxDialogUnits units = AfxDialogUnitsOf(font);
    // The last tab stop created so far. Items without WS_TABSTOP never enter the chain, so the
    // next tab stop is linked past them.
    QWidget* previous = nullptr;
    for (int i = 0; i < dialogTemplate.itemCount; ++i) {
        const AfxDialogItem& item = dialogTemplate.items[i];
        QWidget* widget = CreateControl(item, parentWidget);
        if (!widget)
            continue;
        // The conversion rounds to the nearest pixel: with a baseX of 7, an x of 10 units becomes
        // (70 + 2) / 4 = 18.
        widget->setGeometry(units.ToPixelsX(item.x), units.ToPixelsY(item.y),
                            units.ToPixelsX(item.cx), units.ToPixelsY(item.cy));
        widget->setEnabled((item.style & WS_DISABLED) == 0);
        widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        if (item.id != -1)
            AfxSetControlId(widget, item.id);
        // Template order is tab order.
        if ((item.style & WS_TABSTOP) && previous)
            QWidget::setTabOrder(previous, widget);
        if (item.style & WS_TABSTOP)
            previous = widget;

        std::unique_ptr<CWnd> wrapper = WrapperFor(item.kind);
        wrapper->Attach(widget);
        const UINT id = UINT(item.id);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // Naming the button as context ends the connection when the button is destroyed. The
            // parent is captured as a plain pointer, so it must outlive any signal its controls
            // can still emit.
            QObject::connect(button, &QPushButton::clicked, button,
                             [parent, id] { parent->OnCommand(id, BN_CLICKED); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Edits made by the user notify; text set by the program does not.
            QObject::connect(edit, &QLineEdit::textEdited, edit,
                             [parent, id] { parent->OnCommand(id, EN_CHANGE); });
        }
        // Skipped items add nothing, so an index into this list need not match the item's index in
        // the template.
        owned.push_back(std::move(wrapper));
    }
    *width = units.ToPixelsX(dialogTemplate.cx);
    *height = units.ToPixelsY(dialogTemplate.cy);
}
