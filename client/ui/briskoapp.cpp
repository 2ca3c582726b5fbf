/*
 * Starts the program and handles its application-wide commands. The framework finds the global
 * theApp and calls its InitInstance(), where a FALSE ends the program.
 */
#include "briskoapp.h"

#include "aboutdlg.h"
#include "briskodoc.h"
#include "briskoview.h"
#include "mainframe.h"

BEGIN_MESSAGE_MAP(CBriskoApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CBriskoApp::CBriskoApp() = default;

CBriskoApp theApp;

BOOL CBriskoApp::InitInstance()
{
    if (!AfxOleInit()) {
        AfxMessageBox(IDP_OLE_INIT_FAILED, MB_OK);
        return FALSE;
    }
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);

    // The application owns the template once it is added, so nothing here deletes it.
    CSingleDocTemplate* pDocTemplate = new CSingleDocTemplate(
        IDR_MAINFRAME, RUNTIME_CLASS(CBriskoDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CBriskoView));
    pDocTemplate->SetContainerInfo(IDR_CNTR_INPLACE);
    AddDocTemplate(pDocTemplate);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // Without arguments this runs the File New command, which creates the document, frame and view
    // from the template. The template must therefore be added before it, and m_pMainWnd is usable
    // only after it.
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

void CBriskoApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
