#include "sendbar.h"

#include "dialogunits.h"
#include "singlelineedit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int GRIPPER_WIDTH = 10;

// The docked bar's handle: two raised lines along its left edge. It takes no mouse event itself,
// so that pressing and dragging it, or double-clicking it, reach the dock widget, which floats.
class Gripper : public QWidget {
public:
    explicit Gripper(QWidget* parent) : QWidget(parent) { setFixedWidth(GRIPPER_WIDTH); }

    QSize sizeHint() const override { return QSize(GRIPPER_WIDTH, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        for (int x : {3, 6}) {
            painter.setPen(light);
            painter.drawLine(x, 3, x, height() - 4);
            painter.setPen(dark);
            painter.drawLine(x + 1, 3, x + 1, height() - 4);
        }
    }
};

}  // namespace

SendBar::SendBar(QWidget* parent) : QDockWidget(QStringLiteral("メッセージ"), parent)
{
    setObjectName(QStringLiteral("sendBar"));
    setAllowedAreas(Qt::BottomDockWidgetArea);
    setWidget(createPanel());
    m_gripper = new Gripper(this);
    showGripper(true);
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) { showGripper(!floating); });
}

SingleLineEdit* SendBar::field() const
{
    return m_field;
}

void SendBar::setPromptName(const QString& name)
{
    if (name.isEmpty()) {
        m_prompt->clear();
        m_prompt->setToolTip(QString());
        return;
    }
    const QString end = QStringLiteral(" >");
    const QFontMetrics metrics(m_prompt->font());
    const int room = m_prompt->contentsRect().width() - metrics.horizontalAdvance(end);
    m_prompt->setText(metrics.elidedText(name, Qt::ElideRight, room) + end);
    m_prompt->setToolTip(name);
}

void SendBar::clearField()
{
    m_field->clear();
}

void SendBar::onSendButton()
{
    // A click on the button took the focus: what is typed next belongs in the field.
    m_field->setFocus(Qt::OtherFocusReason);
    emit chatTextEntered(m_field->text());
}

QWidget* SendBar::createPanel()
{
    auto* panel = new QWidget(this);
    panel->setFont(DialogUnits::templateFont());
    const DialogUnits units(panel->font());

    m_prompt = new QLabel(panel);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    units.place(m_prompt, "prompt", 7, 2, 54, 11);

    m_field = new SingleLineEdit(panel);
    // A text of several lines put in goes out line by line.
    m_field->setPassesLinesOn(true);
    units.place(m_field, "sendField", 67, 2, 215, 11);
    // The label beside it shows the prompt, not what the field is for.
    m_field->setAccessibleName(QStringLiteral("送信する行"));

    m_sendButton = new QPushButton(QStringLiteral("送信"), panel);
    m_sendButton->setDefault(true);
    units.place(m_sendButton, "sendButton", 284, 2, 44, 11);

    panel->setFixedHeight(units.toPixelsY(16));
    panel->setMinimumWidth(units.toPixelsX(330));

    // Outside a dialog a default button does not take Enter by itself.
    connect(m_field, &QLineEdit::returnPressed, m_sendButton, &QPushButton::click);
    connect(m_sendButton, &QPushButton::clicked, this, &SendBar::onSendButton);
    connect(m_field, &SingleLineEdit::linesPutIn, this, &SendBar::chatTextEntered);
    return panel;
}

// Docked, the bar shows the gripper on its left; floating, Qt's own title bar with the caption
// and the close button.
void SendBar::showGripper(bool docked)
{
    QDockWidget::DockWidgetFeatures features = DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable;
    if (docked)
        features |= DockWidgetVerticalTitleBar;
    setFeatures(features);
    setTitleBarWidget(docked ? m_gripper : nullptr);
    m_gripper->setVisible(docked);
}
