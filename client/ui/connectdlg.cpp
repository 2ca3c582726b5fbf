#include "connectdlg.h"

CConnectDlg::CConnectDlg(CWnd* pParent)
    : CDialog(CConnectDlg::IDD, pParent), m_crColor(0), m_nPort(0)
{
}

// The dialog's creation (WM_CREATE) arrives at the virtual OnCreate.
BEGIN_MESSAGE_MAP(CConnectDlg, CDialog)
    ON_BN_CLICKED(IDC_COLOR, OnColorButton)
    ON_EN_CHANGE(IDC_HOST, OnChangeHostOrHandle)
    ON_EN_CHANGE(IDC_HANDLE, OnChangeHostOrHandle)
END_MESSAGE_MAP()

void CConnectDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // This order decides which fault the user meets first.
    DDX_Control(pDX, IDC_COLOR_SWATCH, m_stColor);
    DDX_Text(pDX, IDC_HANDLE, m_strHandle);
    DDV_MaxChars(pDX, m_strHandle, CONNECT_HANDLE_MAX_BYTES);
    DDX_Text(pDX, IDC_HOST, m_strHost);
    DDX_Text(pDX, IDC_PORT, m_nPort);
    DDV_MinMaxInt(pDX, m_nPort, CONNECT_PORT_MIN, CONNECT_PORT_MAX);
}

BOOL CConnectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // Freshly filled single-line edits: the length of each one's text.
    const LRESULT hostLength = GetDlgItem(IDC_HOST)->SendMessage(EM_LINELENGTH, WPARAM(-1), 0);
    const LRESULT handleLength = GetDlgItem(IDC_HANDLE)->SendMessage(EM_LINELENGTH, WPARAM(-1), 0);
    GetDlgItem(IDOK)->EnableWindow(hostLength != 0 && handleLength != 0);

    return TRUE;  // the focus goes to the host field
}

int CConnectDlg::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDialog::OnCreate(lpCreateStruct) == -1)
        return -1;
    return 0;
}

void CConnectDlg::OnColorButton()
{
    CColorDialog dlg(m_crColor, CC_ANYCOLOR);
    if (dlg.DoModal() != IDOK)
        return;
    m_crColor = dlg.GetColor();
    m_stColor.SetColor(m_crColor);
}

void CConnectDlg::OnChangeHostOrHandle()
{
    // Validates every field, the port among them; only the two texts matter here.
    UpdateData(TRUE);
    GetDlgItem(IDOK)->EnableWindow(!m_strHost.IsEmpty() && !m_strHandle.IsEmpty());
}
