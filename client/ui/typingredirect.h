// Printable keys typed in a widget that only shows text (the chat log) go to the field where text
// is typed, which takes the focus: a user who clicked into the log to read or select, or whose
// focus stayed there after the send bar was docked back, types on without a click. Everything else
// stays with the widget: keys with Ctrl or Alt (copy, find), arrows and selection, Tab, Enter.
#pragma once

#include <QObject>
#include <QPointer>

class QLineEdit;
class QWidget;

class TypingRedirect : public QObject {
    Q_OBJECT

public:
    TypingRedirect(QWidget* from, QLineEdit* to, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> m_to;
};
