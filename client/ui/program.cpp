#include "program.h"

#include <QCoreApplication>

namespace Program {

QString name()
{
    return QStringLiteral("Brisko");
}

QIcon icon()
{
    // The packaged icon's pictures, compiled in at the sizes the build draws them at
    // (BRISKO_ICON_SIZES): QIcon picks the nearest size and, on a high density screen, the larger
    // picture, so that the icon stays sharp.
    QIcon icon;
    for (int size : {BRISKO_ICON_SIZES})
        icon.addFile(QStringLiteral(":/icons/brisko-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setIdentity()
{
    QCoreApplication::setApplicationName(name());
    QCoreApplication::setApplicationVersion(QStringLiteral(BRISKO_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
}

}  // namespace Program
