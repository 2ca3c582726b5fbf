// The program's message boxes: a text to read, an icon and OK.
#pragma once

#include <QMessageBox>

// Gives a box made by the caller the program's frame, and its text as plain text, never markup.
void setUpMessageBox(QMessageBox& box);

// Shows the box over parent and returns when the user has closed it; the box runs its own event
// loop meanwhile.
void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text);

// Asks a question over parent with two buttons: true for yes, false for no (also for Esc and the
// close box, and for Enter, which presses no). The box runs its own event loop meanwhile.
bool askMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                   const QString& yes, const QString& no);
