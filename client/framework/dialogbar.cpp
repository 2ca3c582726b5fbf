#include "dialogbar.h"

#include "controls.h"
#include "frame.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int GRIPPER_WIDTH = 10;

// The panel inside the dock widget that holds the template's controls; it hands their
// commands to the bar.
class AfxDialogBarContent : public CWnd {
public:
    explicit AfxDialogBarContent(CDialogBar* bar) : m_bar(bar) {}
    BOOL OnCommand(UINT nID, int nCode) override { return m_bar->OnCommand(nID, nCode); }
    BOOL Create(QWidget* widget)
    {
        CREATESTRUCT cs;
        return CreateFromWidget(widget, cs);
    }

private:
    CDialogBar* m_bar;
};

// The handle the user drags a docked bar by: two raised lines along its left edge. Mouse
// presses go through to the dock widget, which does the dragging.
class AfxGripper : public QWidget {
public:
    explicit AfxGripper(QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(GRIPPER_WIDTH);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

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

// Enter in a one-line field of the bar presses its default button, as in a dialog.
void ConnectDefaultButton(QWidget* panel)
{
    QPushButton* defaultButton = nullptr;
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->isDefault())
            defaultButton = button;
    }
    if (!defaultButton)
        return;
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>())
        QObject::connect(edit, &QLineEdit::returnPressed, defaultButton, &QPushButton::click);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

CDialogBar::CDialogBar() = default;

CDialogBar::~CDialogBar()
{
    m_controls.clear();
    m_pContent.reset();
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
    const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(nIDTemplate);
    if (!frame || !frame->GetMainWindow() || !dialogTemplate)
        return FALSE;

    auto* dock = new QDockWidget(frame->GetMainWindow());
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                      QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetVerticalTitleBar);
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    auto* panel = new QWidget(dock);
    panel->setFont(AfxTemplateFont(*dialogTemplate));
    dock->setWidget(panel);
    if (nStyle & CBRS_GRIPPER) {
        // Docked, the bar shows a gripper; floating, its frame shows the caption.
        auto* gripper = new AfxGripper(dock);
        dock->setTitleBarWidget(gripper);
        QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [dock, gripper](bool floating) {
            dock->setTitleBarWidget(floating ? nullptr : gripper);
            if (floating)
                gripper->hide();
        });
    }
    if (!CreateBar(dock, frame, nStyle, nID))
        return FALSE;

    m_pContent = std::make_unique<AfxDialogBarContent>(this);
    static_cast<AfxDialogBarContent*>(m_pContent.get())->Create(panel);
    int width = 0;
    int height = 0;
    AfxCreateTemplateControls(m_pContent.get(), *dialogTemplate, m_controls, &width, &height);
    panel->setFixedHeight(height);
    panel->setMinimumWidth(width);
    ConnectDefaultButton(panel);
    return TRUE;
}
