/*
 * Ties a bar's lifetime to its frame: creation registers it there, destruction removes it, and
 * commands the bar leaves unhandled are passed on to the frame.
 */
#include "controlbar.h"

#include "controls.h"
#include "frame.h"

#include <QWidget>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::~CControlBar()
{
    if (m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
}

BOOL CControlBar::CreateBar(QWidget* widget, CFrameWnd* pParentFrame, DWORD dwStyle, UINT nID)
{
    AfxSetControlId(widget, int(nID));
    CREATESTRUCT cs;
    cs.style = dwStyle;
    cs.pParent = pParentFrame;
    if (!CreateFromWidget(widget, cs))
        return FALSE;
    // Set only after creation succeeded, so the destructor never asks a frame to remove a bar it
    // was not given.
    m_pDockSite = pParentFrame;
    if (pParentFrame)
        pParentFrame->AddControlBar(this);
    return TRUE;
}

BOOL CControlBar::OnCommand(UINT nID, int nCode)
{
    if (CWnd::OnCommand(nID, nCode))
        return TRUE;
    return m_pDockSite && m_pDockSite->OnCommand(nID, nCode);
}
