#include "aboutbox.h"

#include "dialogframe.h"
#include "dialogunits.h"
#include "program.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int LARGE_ICON_SIZE = 32;
}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, DIALOG_FRAME)
{
    setWindowTitle(QStringLiteral("Briskoのﾊﾞｰｼﾞｮﾝ情報"));
    setFont(DialogUnits::templateFont());
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    // The large icon at its own size where the template places it, drawn for the screen's pixel
    // density so that it stays sharp.
    const QSize iconSize(LARGE_ICON_SIZE, LARGE_ICON_SIZE);
    icon->setGeometry(QRect(units.toPixels(11, 17, 20, 20).topLeft(), iconSize));
    icon->setPixmap(Program::icon().pixmap(iconSize, devicePixelRatioF()));

    auto* version = new QLabel(QStringLiteral("Brisko Version 1.0"), this);
    version->setTextFormat(Qt::PlainText);
    units.place(version, "version", 40, 10, 119, 8);
    // The line above is the template's; below it the version that --version tells, so that the two
    // agree.
    auto* fullVersion = new QLabel(QStringLiteral("Version " BRISKO_VERSION), this);
    fullVersion->setTextFormat(Qt::PlainText);
    units.place(fullVersion, "fullVersion", 40, 20, 119, 8);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    units.place(ok, "ok", 178, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.toPixelsX(235), units.toPixelsY(55));
}
