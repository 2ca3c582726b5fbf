// CStatusBar: the bar at the bottom of a frame with a stretching message pane and fixed-width
// indicator panes, each named by a string id.
#pragma once

#include "controlbar.h"
#include "resources.h"

#include <vector>

class QLabel;

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id: ID_SEPARATOR gives the stretching message pane, any other id a pane as
    // wide as its string in the bar's font, showing that string. FALSE when a string is missing.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);

    int GetCount() const { return int(m_panes.size()); }
    UINT GetItemID(int nIndex) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // Pane width in pixels, without its border.
    int GetPaneWidth(int nIndex) const;

    // Asks each indicator's update handler (through `pTarget`) whether it shows its string.
    void UpdateIndicators(CCmdTarget* pTarget);

private:
    struct Pane {
        UINT id;
        CString text;
        CString indicator;  // the string shown while the indicator is on
        QLabel* label;
    };
    std::vector<Pane> m_panes;
};
