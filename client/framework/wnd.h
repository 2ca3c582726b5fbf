// CWnd: a window of the framework, a thin wrapper over one QWidget. Window events reach the
// virtual handlers (OnCreate, OnDestroy, OnTimer, OnPaint); commands and control notifications go
// through OnCommand to the message maps.
#pragma once

#include "cmdtarget.h"
#include "cstring.h"
#include "geometry.h"

#include <map>

class QWidget;
class QObject;
class QRect;
class QEvent;
class QTimer;
class AfxWndBridge;

struct CREATESTRUCT {
    DWORD style = 0;
    CString lpszName;
    int x = 0, y = 0, cx = 0, cy = 0;
    class CWnd* pParent = nullptr;
};
typedef CREATESTRUCT* LPCREATESTRUCT;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    QWidget* GetSafeHwnd() const { return m_pWidget; }
    // The wrapper attached to a widget, or null.
    static CWnd* FromHandle(QWidget* widget);

    // Attaches this object to an existing widget (and its events). The widget stays owned by Qt.
    BOOL Attach(QWidget* widget);
    QWidget* Detach();
    // Attaches this object to the control `nID` of `pParent`, replacing the wrapper it had.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    virtual BOOL DestroyWindow();

    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, LPCTSTR text);
    int GetDlgItemText(int nID, CString& text) const;
    // At most nMaxCount - 1 bytes of the control's text, always terminated; a double-byte
    // character that does not fit whole is left out rather than split. Returns the byte count.
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;

    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;

    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void Invalidate(BOOL bErase = TRUE);
    void UpdateWindow();
    void GetClientRect(CRect* rect) const;

    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // A command or a control's notification for this window: the message map decides.
    virtual BOOL OnCommand(UINT nID, int nCode);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

protected:
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual void OnDestroy();
    virtual void OnTimer(UINT_PTR nIDEvent);
    virtual void OnPaint();
    // Messages sent with SendMessage; controls answer theirs, the rest give 0.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Any other widget event; TRUE when handled (Qt's own handling is skipped).
    virtual BOOL OnWidgetEvent(QEvent* event);
    // Lets the widget's own handling run for the event being handled.
    void Default();

    // Attaches `widget` and runs OnCreate; on -1 the widget is destroyed and FALSE returned.
    BOOL CreateFromWidget(QWidget* widget, CREATESTRUCT& cs);

    QWidget* m_pWidget = nullptr;

private:
    friend class AfxWndBridge;
    BOOL DispatchEvent(QEvent* event);

    AfxWndBridge* m_pBridge = nullptr;
    std::map<UINT_PTR, QTimer*> m_timers;
    bool m_bDefaultRequested = false;
    bool m_bInDestroy = false;
};

// The part of a widget that its window's own drawing covers: a framed widget's edge (a sunken
// static, for one) lies outside it, as a window's non-client edge does. In widget coordinates.
QRect AfxClientArea(const QWidget* widget);

// Message boxes of the application, captioned with its name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);
int AfxMessageBox(UINT nIDPrompt, UINT type = MB_OK);
