/*
 * Keeps a row of text panes in a QStatusBar, holding each pane's id, current text and "on" string
 * beside its label. SetIndicators rebuilds the row and fixes the pane order, and the other calls
 * address panes by that index. UpdateIndicators sends each indicator's id to a command target,
 * whose handler answers through a small CCmdUI that writes back into the pane. Create has to
 * succeed first, because SetIndicators needs the QStatusBar widget.
 */
#include "statusbar.h"

#include "afxstrings.h"
#include "cp932.h"
#include "frame.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

constexpr int PANE_PADDING = 8;  // pixels around a pane's text, inside its border

// An indicator pane that its update handler switches on and off.
class AfxPaneCmdUI : public CCmdUI {
public:
    AfxPaneCmdUI(CStatusBar* bar, int index, const CString& indicator)
        : m_bar(bar), m_index(index), m_indicator(indicator)
    {
        m_nID = bar->GetItemID(index);
    }
    // Switching off blanks the text but leaves the pane and its fixed width, so its neighbours do
    // not move. The string comes from m_indicator because the pane's own text may already be
    // empty.
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        m_bar->SetPaneText(m_index, bOn ? static_cast<const char*>(m_indicator) : "");
    }
    void SetText(const char* text) override { m_bar->SetPaneText(m_index, text); }

private:
    CStatusBar* m_bar;
    int m_index;
    CString m_indicator;
};

}  // namespace

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (!frame || !frame->GetMainWindow())
        return FALSE;
    auto* bar = new QStatusBar(frame->GetMainWindow());
    bar->setSizeGripEnabled(true);
    if (!CreateBar(bar, frame, dwStyle, nID))
        return FALSE;
    frame->GetMainWindow()->setStatusBar(bar);
    bar->setVisible((dwStyle & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    auto* bar = qobject_cast<QStatusBar*>(m_pWidget);
    if (!bar)
        return FALSE;
    // The old labels are children of the bar and would stay in it if only the vector were cleared.
    for (Pane& pane : m_panes)
        delete pane.label;
    m_panes.clear();

    BOOL allFound = TRUE;
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < nIDCount; ++i) {
        Pane pane{lpIDArray[i], CString(), CString(), new QLabel(bar)};
        pane.label->setTextFormat(Qt::PlainText);
        pane.label->setContentsMargins(PANE_PADDING / 2, 0, PANE_PADDING / 2, 0);
        if (pane.id == ID_SEPARATOR) {
            // Without this the label would ask for the full width of its text, and a long message
            // could widen the window instead of being cut off.
            pane.label->setMinimumWidth(1);
            bar->addWidget(pane.label, 1);
        } else {
            const char* text = AfxFindStringResource(pane.id);
            if (!text)
                allFound = FALSE;
            pane.indicator = pane.text = CString(text);
            pane.label->setText(AfxToUnicode(pane.text));
            // Fixed from the string, trailing blanks included, as the bar's font draws it.
            const int width = metrics.horizontalAdvance(AfxToUnicode(pane.text)) + PANE_PADDING;
            // Padding is counted once here and split by the margins above: a string 30 pixels wide
            // gives a pane of 38, with 4 pixels free on each side.
            pane.label->setFixedWidth(width);
            bar->addPermanentWidget(pane.label);
        }
        m_panes.push_back(pane);
    }
    if (!m_panes.empty() && m_panes.front().id == ID_SEPARATOR)
        SetPaneText(0, AfxLoadFrameworkString(AFX_IDS_IDLEMESSAGE));
    return allFound;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].id : 0;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    Pane& pane = m_panes[size_t(nIndex)];
    const CString text(lpszNewText);
    // UpdateIndicators can come by repeatedly with the same state; equal text costs no repaint.
    if (pane.text == text)
        return TRUE;
    pane.text = text;
    pane.label->setText(AfxToUnicode(text));
    // repaint() draws at once, so the text shows even when the caller goes on working without
    // returning to the event loop.
    if (bUpdate)
        pane.label->repaint();
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].text : CString();
}

int CStatusBar::GetPaneWidth(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].label->width() : 0;
}

void CStatusBar::UpdateIndicators(CCmdTarget* pTarget)
{
    // The message pane and panes without an update handler keep what was set into them.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[size_t(i)].id == ID_SEPARATOR)
            continue;
        AfxPaneCmdUI state(this, i, m_panes[size_t(i)].indicator);
        pTarget->OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state);
    }
}
