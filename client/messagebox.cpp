#include "messagebox.h"

#include "dialogframe.h"

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setWindowFlags(DIALOG_FRAME);
    // The text is for reading; selectable, it would come up selected.
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.exec();
}
