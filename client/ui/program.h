// What Brisko is to the desktop: its name, its icon, and the names Qt keeps it under.
#pragma once

#include <QIcon>
#include <QString>

namespace Program {

// "Brisko": the main window's title and the caption of the program's own boxes.
QString name();

// The icon of the main window and the about box.
QIcon icon();

// The names Qt knows the program by: the application "Brisko" with its version, and the
// organisation that its settings (the recent-file list) are kept under.
void setIdentity();

}  // namespace Program
