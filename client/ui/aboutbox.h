// The about box "Briskoのﾊﾞｰｼﾞｮﾝ情報": the icon, "Brisko Version 1.0" with the full version
// (1.0.0.1) below it, and OK, laid out from its template in dialog units. OK, Esc and the close box
// end it.
#pragma once

#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
};
