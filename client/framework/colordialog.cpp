#include "colordialog.h"

#include "modal.h"

#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QLineEdit>

#include <algorithm>

namespace {

const int CUSTOM_COLOR_COUNT = 16;

QColor ToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF FromQColor(const QColor& color)
{
    return RGB(color.red(), color.green(), color.blue());
}

// A colour in neither of the dialog's grids (the basic ones are multiples of 85 and 127).
QColor ColorInNoGrid(const COLORREF* customColors)
{
    for (int blue = 1;; ++blue) {
        const COLORREF candidate = RGB(1, 1, blue);
        if (std::find(customColors, customColors + CUSTOM_COLOR_COUNT, candidate) ==
            customColors + CUSTOM_COLOR_COUNT)
            return ToQColor(candidate);
    }
}

// Makes black the current colour without selecting a grid cell: Qt selects the matching cell
// whenever the current colour is set, so black goes in through the dialog's own colour field.
void ShowBlackUnselected(QColorDialog& dialog)
{
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        if (field->parentWidget() && field->parentWidget()->inherits("QAbstractSpinBox"))
            continue;
        const QString black = QStringLiteral("#000000");
        field->setText(black);
        emit field->textEdited(black);
        break;
    }
    // Should the dialog's make-up ever differ, the colour still comes first.
    if (dialog.currentColor().rgb() != QColor(Qt::black).rgb())
        dialog.setCurrentColor(Qt::black);
}

}  // namespace

IMPLEMENT_DYNAMIC(CColorDialog, CDialog)

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd)
    : CDialog(0, pParentWnd)
{
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = GetSavedCustomColors();
    m_cc.Flags = dwFlags;
    if (clrInit != 0)
        m_cc.Flags |= CC_RGBINIT;
}

COLORREF* CColorDialog::GetSavedCustomColors()
{
    static COLORREF colors[CUSTOM_COLOR_COUNT] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    };
    return colors;
}

int CColorDialog::DoModal()
{
    for (int i = 0; i < CUSTOM_COLOR_COUNT; ++i)
        QColorDialog::setCustomColor(i, ToQColor(m_cc.lpCustColors[i]));
    // Made on a colour that selects nothing, so that only the colour set below can select one.
    QColorDialog dialog(ColorInNoGrid(m_cc.lpCustColors), OwnerWidget());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (m_cc.Flags & CC_RGBINIT)
        dialog.setCurrentColor(ToQColor(m_cc.rgbResult));
    else
        ShowBlackUnselected(dialog);

    Attach(&dialog);
    AfxNotifyModalStarted(&dialog);
    const int code = dialog.exec();
    Detach();

    for (int i = 0; i < CUSTOM_COLOR_COUNT; ++i)
        m_cc.lpCustColors[i] = FromQColor(QColorDialog::customColor(i));
    if (code != QDialog::Accepted)
        return IDCANCEL;
    m_cc.rgbResult = FromQColor(dialog.selectedColor());
    return IDOK;
}
