// The send bar: a dock at the bottom of the main window, titled "メッセージ" (the caption it shows
// while floating), with the prompt label, the text field and the "送信" button, laid out from the
// bar's template in dialog units. Docked, it has a gripper to drag it out by; floating, double-
// clicking its caption docks it back.
#pragma once

#include <QDockWidget>

class QLabel;
class QPushButton;
class SingleLineEdit;

class SendBar : public QDockWidget {
    Q_OBJECT

public:
    explicit SendBar(QWidget* parent = nullptr);

    SingleLineEdit* field() const;
    // The prompt label: "name >" while logged in, empty otherwise (an empty name). A name too long
    // for the label shows its start and an ellipsis; the label's tool tip holds it whole.
    void setPromptName(const QString& name);
    // The text entered has been taken: the field is emptied.
    void clearField();

signals:
    // Text to send: the field's whole text (empty asks for new lines), or, when the user has put
    // in text with line breaks, the field's text with it and its lines. The field keeps its text
    // until clearField().
    void chatTextEntered(const QString& text);

public slots:
    // "送信" or Enter: passes the field's text on.
    void onSendButton();

private:
    QWidget* createPanel();
    void showGripper(bool docked);

    QLabel* m_prompt = nullptr;
    SingleLineEdit* m_field = nullptr;
    QPushButton* m_sendButton = nullptr;
    QWidget* m_gripper = nullptr;
};
