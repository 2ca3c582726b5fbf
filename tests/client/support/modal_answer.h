// Answering modal boxes and dialogs the way a user would: a test sets an answer up before the call
// that opens one, and the answer runs from the event loop of the modal run itself, on the widget
// that QApplication::activeModalWidget() gives. The product carries no test hooks.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

// Answers every modal widget of type Widget that comes up while it lives, each showing once. An
// answer may wait (run the event loop) before it closes the widget: that is a nested loop inside
// the modal run, and a further modal widget that comes up meanwhile is answered too.
template <typename Widget>
class ModalAnswer {
public:
    static constexpr int POLL_MS = 10;

    explicit ModalAnswer(std::function<void(Widget*)> answer) : m_answer(std::move(answer))
    {
        m_poll.setInterval(POLL_MS);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { answerActiveModal(); });
        m_poll.start();
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // How many showings have been answered (or are being answered).
    int count() const { return m_count; }

private:
    void answerActiveModal()
    {
        Widget* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        for (const QPointer<Widget>& answering : m_answering) {
            if (answering == widget)
                return;
        }
        ++m_count;
        m_answering.emplace_back(widget);
        m_answer(widget);
        m_answering.erase(std::remove(m_answering.begin(), m_answering.end(), QPointer<Widget>(widget)),
                          m_answering.end());
    }

    std::function<void(Widget*)> m_answer;
    std::vector<QPointer<Widget>> m_answering;
    int m_count = 0;
    QTimer m_poll;
};

// A message box as the user saw it. Its text is plain unless told otherwise: whatever a box shows
// may come from a server or another user, and markup in it must show as it is.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::PlainText;

    static SeenBox of(const QMessageBox& box)
    {
        return {box.windowTitle(), box.text(), box.icon(), box.textFormat()};
    }

    bool operator==(const SeenBox& other) const
    {
        return caption == other.caption && text == other.text && icon == other.icon && format == other.format;
    }
};

inline void PrintTo(const SeenBox& box, std::ostream* os)
{
    *os << "[" << box.caption.toStdString() << "] \"" << box.text.toStdString() << "\" icon "
        << int(box.icon) << (box.format == Qt::PlainText ? "" : " not plain text");
}

// Records every message box that comes up and presses its OK (or its only) button. whileShown, when
// set, runs while a box is up, before it is answered.
class BoxRecorder {
public:
    std::vector<SeenBox> boxes;
    std::function<void(QMessageBox*)> whileShown;

private:
    ModalAnswer<QMessageBox> m_answer{[this](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        if (whileShown)
            whileShown(box);
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
        else
            box->reject();
    }};
};
