// The about box "Briskoのﾊﾞｰｼﾞｮﾝ情報": the icon, "Brisko Version 1.0" with the build's full
// version below it, and OK, laid out from its template in dialog units. OK, Esc and the close box
// end it.
#pragma once

#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
};
