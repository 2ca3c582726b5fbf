// CConnectDlg: the modal dialog "接続" that collects the server's host, the port, the handle
// name and the text colour. The view keeps one for its whole life, so the values stay between
// showings.
#pragma once

#include "colorstatic.h"
#include "framework.h"
#include "resource.h"

// The longest handle name the dialog accepts, in code page 932 bytes.
constexpr int CONNECT_HANDLE_MAX_BYTES = 50;
// The ports the dialog accepts.
constexpr int CONNECT_PORT_MIN = 0;
constexpr int CONNECT_PORT_MAX = 65535;

class CConnectDlg : public CDialog {
public:
    explicit CConnectDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_CONNECT };

    COLORREF m_crColor;    // set only by the colour button
    CColorStatic m_stColor;
    CString m_strHandle;   // at most CONNECT_HANDLE_MAX_BYTES
    CString m_strHost;
    int m_nPort;           // CONNECT_PORT_MIN to CONNECT_PORT_MAX

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

    void OnColorButton();
    void OnChangeHostOrHandle();

    DECLARE_MESSAGE_MAP()
};
