#include "program.h"

#include <QCoreApplication>

namespace Program {

QString name()
{
    return QStringLiteral("Brisko");
}

QIcon icon()
{
    // The packaged icon's pictures, compiled in: QIcon picks the nearest size and, on a high
    // density screen, the larger picture, so that the icon stays sharp.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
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
