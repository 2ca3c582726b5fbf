#include "messagebox.h"

#include "dialogframe.h"

#include <QPushButton>

void setUpMessageBox(QMessageBox& box)
{
    box.setWindowFlags(DIALOG_FRAME);
    // The text may come from the server or another user: shown as it is, never as markup. It is
    // for reading; selectable, it would come up selected.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
}

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    setUpMessageBox(box);
    box.exec();
}

bool askMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                   const QString& yes, const QString& no)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    setUpMessageBox(box);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::YesRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}
