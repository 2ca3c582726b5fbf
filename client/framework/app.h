// CWinApp: the one application object. It knows the application's name and main window.
#pragma once

#include "cmdtarget.h"
#include "cstring.h"

class CWnd;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Without a name the application takes string AFX_IDS_APP_TITLE.
    explicit CWinApp(const char* lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;

private:
    CString m_strAppName;
};

CWinApp* AfxGetApp();
// The application's name: its object's, else string AFX_IDS_APP_TITLE.
const char* AfxGetAppName();
