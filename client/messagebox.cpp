#include "messagebox.h"

#include "dialogframe.h"

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setWindowFlags(DIALOG_FRAME);
    // The text may come from the server or another user: shown as it is, never as markup. It is
    // for reading; selectable, it would come up selected.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.exec();
}
