// CWinApp: the one application object. It knows the application's name and main window, keeps
// the document templates and the recent-file list in its profile settings, runs the message
// loop, and handles the new and open commands.
#pragma once

#include "cmdtarget.h"
#include "cstring.h"

#include <memory>
#include <vector>

class CCommandLineInfo;
class CDocTemplate;
class CDocument;
class CWnd;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Without a name the application takes string AFX_IDS_APP_TITLE.
    explicit CWinApp(const char* lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    // Runs the message loop until the main window is gone; returns ExitInstance's code.
    virtual int Run();
    // Closes what is left, writes the profile settings back and forgets the templates.
    virtual int ExitInstance();

    // Profile settings live under organisation `lpszRegistryKey`, application m_pszProfileName.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    // Reads the recent-file list (`nMaxMRU` entries) and the preview page count.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr) const;
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) const;
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);

    // Puts the file at the front of the recent-file list.
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    const std::vector<CString>& GetRecentFileList() const { return m_recentFiles; }

    // The application keeps the template and deletes it at the end.
    void AddDocTemplate(CDocTemplate* pTemplate);
    CDocTemplate* GetFirstDocTemplate() const;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);

    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Does what the command line asked: a new document or the named file. FALSE on failure.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // The arguments ParseCommandLine reads (the program's own name first).
    void SetCommandLine(int argc, char** argv);

    // Called by the main frame when it is destroyed: the message loop ends.
    virtual void OnMainWindowDestroyed();

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
    const char* m_pszRegistryKey = nullptr;
    const char* m_pszProfileName = nullptr;
    int m_nNumPreviewPages = 0;

    // Controls look native on this platform already.
    void Enable3dControlsStatic() {}

    // Standard command handlers, for the program's message map.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

private:
    CString m_strAppName;
    CString m_strRegistryKey;
    CString m_strProfileName;
    UINT m_nMaxMRU = 0;
    std::vector<CString> m_recentFiles;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<CString> m_arguments;
    bool m_bRunning = false;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The application's name: its object's, else string AFX_IDS_APP_TITLE.
const char* AfxGetAppName();
