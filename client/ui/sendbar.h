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
    // The most of the field that one line sends, in code page 932 bytes.
    static constexpr int SEND_MAX_BYTES = 255;

    explicit SendBar(QWidget* parent = nullptr);

    SingleLineEdit* field() const;
    // The prompt label's text: "handle >" while logged in, empty otherwise.
    void setPrompt(const QString& prompt);

signals:
    // A line to send: the field's text cut to SEND_MAX_BYTES, or empty.
    void chatTextEntered(const QString& text);

public slots:
    // "送信" or Enter: takes the field's text, empties the field and passes the text on.
    void onSendButton();

private:
    QWidget* createPanel();
    void showGripper(bool docked);

    QLabel* m_prompt = nullptr;
    SingleLineEdit* m_field = nullptr;
    QPushButton* m_sendButton = nullptr;
    QWidget* m_gripper = nullptr;
};
