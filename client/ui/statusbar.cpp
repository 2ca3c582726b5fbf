/*
 * Writes the program's state into labels in the window's status bar. The constructor builds the
 * labels once, and afterwards the methods only replace their text. The message label stretches,
 * while the panes to its right have fixed widths, so a pane that goes blank keeps its place and
 * its neighbours do not shift. The lock panes refresh themselves on a signal; the others show what
 * the caller last passed in.
 */
#include "statusbar.h"

#include "lockkeyindicators.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace {

const QString IDLE_MESSAGE = QStringLiteral("ﾚﾃﾞｨ");
const QString CONNECTION_PANE_SIZING_TEXT = QStringLiteral("未接続   ");
// Wider than the sizing text: the pane takes the width of the wider one.
const QString RECONNECTING = QStringLiteral("再接続中...");
const QString ENCRYPTED = QStringLiteral("暗号化");

// The lock panes in their order, with the text each shows while its lock is on.
struct LockPane {
    LockKeyIndicators::Lock lock;
    const char16_t* text;
    const char* name;
};
// The position in this table is also the pane's index in m_lockPanes.
const LockPane LOCK_PANES[] = {
    {LockKeyIndicators::Lock::Kana, u"ｶﾅ", "kanaPane"},
    {LockKeyIndicators::Lock::Caps, u"CAP", "capsPane"},
    {LockKeyIndicators::Lock::Num, u"NUM", "numPane"},
    {LockKeyIndicators::Lock::Scroll, u"SCRL", "scrollPane"},
};

constexpr int PANE_PADDING = 8;  // pixels around a pane's text, inside its width

}  // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), m_messagePane(new QLabel(IDLE_MESSAGE, this)), m_lockKeys(new LockKeyIndicators(this))
{
    m_messagePane->setObjectName(QStringLiteral("messagePane"));
    m_messagePane->setTextFormat(Qt::PlainText);
    // Without an explicit minimum a label asks for the width of its whole text, and a long prompt
    // could keep the window from being made narrower.
    m_messagePane->setMinimumWidth(1);
    addWidget(m_messagePane, 1);

    m_connectionPane = addPermanentPane({CONNECTION_PANE_SIZING_TEXT, RECONNECTING}, CONNECTION_PANE_SIZING_TEXT,
                                        "connectionPane");
    m_encryptionPane = addPermanentPane({ENCRYPTED}, QString(), "encryptionPane");
    for (const LockPane& pane : LOCK_PANES)
        m_lockPanes.append(addPermanentPane({QString::fromUtf16(pane.text)}, QString(), pane.name));
    // Sets the panes for locks already on at the start, before the first change is signalled.
    showLockKeys();
    connect(m_lockKeys, &LockKeyIndicators::changed, this, &StatusBar::showLockKeys);
}

void StatusBar::showPrompt(const QString& prompt)
{
    m_messagePane->setText(prompt);
}

void StatusBar::showIdleMessage()
{
    m_messagePane->setText(IDLE_MESSAGE);
}

// Prompts, notices and the idle text share one label and the last one written wins: after a menu
// closes, showIdleMessage() does not bring an earlier notice back.
void StatusBar::showNotice(const QString& notice)
{
    m_messagePane->setText(notice);
}

void StatusBar::showConnectionState(ChatConnection::State state)
{
    switch (state) {
    case ChatConnection::State::Disconnected:
        m_connectionPane->setText(QStringLiteral("未接続"));
        break;
    case ChatConnection::State::Connecting:
        m_connectionPane->setText(QStringLiteral("接続中..."));
        break;
    case ChatConnection::State::LoggedIn:
        m_connectionPane->setText(QStringLiteral("接続"));
        break;
    case ChatConnection::State::Reconnecting:
        m_connectionPane->setText(RECONNECTING);
        break;
    }
}

void StatusBar::showEncryption(const QString& description)
{
    // An empty description also clears the tool tip, so no details of an ended TLS connection
    // linger.
    m_encryptionPane->setText(description.isEmpty() ? QString() : ENCRYPTED);
    m_encryptionPane->setToolTip(description);
}

QLabel* StatusBar::addPermanentPane(const QStringList& sizingTexts, const QString& text, const char* name)
{
    auto* pane = new QLabel(text, this);
    pane->setObjectName(QLatin1String(name));
    pane->setTextFormat(Qt::PlainText);
    // Trailing blanks count: the connection pane is as wide as "未接続   ", so that the longer
    // texts written into it later fit.
    int width = 0;
    for (const QString& sizingText : sizingTexts)
        width = std::max(width, QFontMetrics(font()).horizontalAdvance(sizingText));
    // The margins lie inside the fixed width: a text 60 pixels wide gives a pane of 68, with 4
    // left free on each side.
    pane->setFixedWidth(width + PANE_PADDING);
    pane->setContentsMargins(PANE_PADDING / 2, 0, PANE_PADDING / 2, 0);
    addPermanentWidget(pane);
    return pane;
}

void StatusBar::showLockKeys()
{
    for (int i = 0; i < m_lockPanes.size(); ++i) {
        const bool on = m_lockKeys->isOn(LOCK_PANES[i].lock);
        m_lockPanes[i]->setText(on ? QString::fromUtf16(LOCK_PANES[i].text) : QString());
    }
}
