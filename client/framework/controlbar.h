// CControlBar: a bar along an edge of a frame (the status bar, a dialog bar) that the frame
// shows, hides and docks.
#pragma once

#include "wnd.h"

class CFrameWnd;

// Bar styles and the edges a bar may dock at.
enum : DWORD {
    CBRS_ALIGN_LEFT = 0x1000,
    CBRS_ALIGN_TOP = 0x2000,
    CBRS_ALIGN_RIGHT = 0x4000,
    CBRS_ALIGN_BOTTOM = 0x8000,
    CBRS_ALIGN_ANY = 0xF000,
    CBRS_TOP = CBRS_ALIGN_TOP,
    CBRS_BOTTOM = CBRS_ALIGN_BOTTOM,
    CBRS_GRIPPER = 0x00400000,
    CBRS_SIZE_DYNAMIC = 0x0400,
};

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;

    // The edges (CBRS_ALIGN_*) the user may dock the bar at; 0 keeps it where it is.
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }
    DWORD GetDockStyle() const { return m_dwDockStyle; }

    // Commands of the bar's controls that the bar does not take go on to its frame.
    BOOL OnCommand(UINT nID, int nCode) override;

protected:
    CControlBar() = default;
    // Attaches `widget` as the bar of `pParentFrame` with id `nID`.
    BOOL CreateBar(QWidget* widget, CFrameWnd* pParentFrame, DWORD dwStyle, UINT nID);

    DWORD m_dwDockStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;
};
