/*
 * Carries the program from start to end around one global object, which AfxGetApp hands out.
 * SetRegistryKey must come before any profile access, templates must be added before a document is
 * opened, and SetCommandLine must precede ParseCommandLine. Run then blocks in Qt's event loop
 * until the main window is gone and finishes with ExitInstance. New and open commands and the
 * command line all meet in OpenDocumentFile, which leaves the work to the first template.
 */
#include "app.h"

#include "afxstrings.h"
#include "cmdline.h"
#include "cp932.h"
#include "doctemplate.h"
#include "document.h"
#include "filedialog.h"
#include "frame.h"
#include "resources.h"

#include <QApplication>
#include <QSettings>

namespace {

// Set by the CWinApp constructor; the object constructed last wins.
CWinApp* g_app = nullptr;

const char* const RECENT_FILE_SECTION = "Recent File List";
const char* const RECENT_FILE_ENTRY = "File%d";
const char* const SETTINGS_SECTION = "Settings";
const char* const PREVIEW_PAGES_ENTRY = "PreviewPages";

// QSettings reads '/' as its group separator, so "Recent File List" and "File1" become "Recent
// File List/File1".
QString KeyOf(LPCTSTR lpszSection, LPCTSTR lpszEntry)
{
    return AfxToUnicode(CString(lpszSection)) + QLatin1Char('/') + AfxToUnicode(CString(lpszEntry));
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* lpszAppName)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // Points into the member's copy, so the caller's name need not stay alive.
        m_pszAppName = m_strAppName;
    }
    g_app = this;
}

CWinApp::~CWinApp()
{
    // A static application object outlives Qt when the program ends without ExitInstance (tests
    // do): windows can no longer be destroyed then, and the process is ending anyway.
    if (!QCoreApplication::instance()) {
        for (auto& docTemplate : m_templates)
            docTemplate.release();
    }
    // After the release above the pointers are null and this deletes nothing; otherwise the
    // templates are deleted here.
    m_templates.clear();
    // Another application object may have taken over the global since, and it must keep it.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    // Without a main window nothing would ever end the loop, so it is not entered.
    if (m_pMainWnd) {
        m_bRunning = true;
        QApplication::exec();
        m_bRunning = false;
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    // Closing the document takes its frame and view along.
    for (auto& docTemplate : m_templates)
        docTemplate->CloseAllDocuments(TRUE);
    m_templates.clear();
    // Comes after the documents are closed, so changes made to the recent-file list meanwhile are
    // still written.
    SaveStdProfileSettings();
    return 0;
}

void CWinApp::OnMainWindowDestroyed()
{
    // While ExitInstance closes the last windows the flag is already off, and no second quit is
    // sent.
    if (m_bRunning)
        QApplication::quit();
}

// Until this is called, profile reads return their defaults and profile writes return FALSE. The
// application's name is copied now, so a later change of name does not move the settings.
void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_strRegistryKey;
    m_strProfileName = AfxGetAppName();
    m_pszProfileName = m_strProfileName;
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) const
{
    const CString fallback(lpszDefault);
    if (!m_pszRegistryKey)
        return fallback;
    QSettings settings(AfxToUnicode(m_strRegistryKey), AfxToUnicode(m_strProfileName));
    const QVariant value = settings.value(KeyOf(lpszSection, lpszEntry));
    // Only a missing entry gives the default; a stored empty text is returned as it is.
    return value.isValid() ? AfxFromUnicode(value.toString()) : fallback;
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (!m_pszRegistryKey)
        return FALSE;
    QSettings settings(AfxToUnicode(m_strRegistryKey), AfxToUnicode(m_strProfileName));
    // A null value removes the entry; SaveStdProfileSettings relies on this.
    if (lpszValue)
        settings.setValue(KeyOf(lpszSection, lpszEntry), AfxToUnicode(CString(lpszValue)));
    else
        settings.remove(KeyOf(lpszSection, lpszEntry));
    // Writes through now, so that the status below covers this change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) const
{
    if (!m_pszRegistryKey)
        return UINT(nDefault);
    QSettings settings(AfxToUnicode(m_strRegistryKey), AfxToUnicode(m_strProfileName));
    bool ok = false;
    const int value = settings.value(KeyOf(lpszSection, lpszEntry)).toInt(&ok);
    // A missing or non-numeric entry gives the default. Negative numbers wrap in UINT, and the
    // caller gets them back by converting to int.
    return UINT(ok ? value : nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    CString text;
    text.Format("%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, text);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    m_nMaxMRU = nMaxMRU;
    m_recentFiles.clear();
    for (UINT i = 1; i <= nMaxMRU; ++i) {
        CString entry;
        entry.Format(RECENT_FILE_ENTRY, int(i));
        const CString file = GetProfileString(RECENT_FILE_SECTION, entry);
        // Gaps close up: with only File1 and File3 stored, the list has two entries, and the next
        // save writes them as File1 and File2 and removes File3.
        if (!file.IsEmpty())
            m_recentFiles.push_back(file);
    }
    m_nNumPreviewPages = int(GetProfileInt(SETTINGS_SECTION, PREVIEW_PAGES_ENTRY, 0));
}

void CWinApp::SaveStdProfileSettings()
{
    if (!m_pszRegistryKey || m_nMaxMRU == 0)
        return;
    for (UINT i = 1; i <= m_nMaxMRU; ++i) {
        CString entry;
        entry.Format(RECENT_FILE_ENTRY, int(i));
        const bool present = i <= m_recentFiles.size();
        // Slots are numbered from 1, the list from 0. With three files and a maximum of four,
        // File4 gets null and is removed, so no stale name returns at the next start.
        WriteProfileString(RECENT_FILE_SECTION, entry, present ? static_cast<const char*>(m_recentFiles[i - 1]) : nullptr);
    }
    // A zero count writes nothing and leaves a stored entry as it is.
    if (m_nNumPreviewPages != 0)
        WriteProfileInt(SETTINGS_SECTION, PREVIEW_PAGES_ENTRY, m_nNumPreviewPages);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (m_nMaxMRU == 0 || !lpszPathName || !*lpszPathName)
        return;
    // Copied first, because the argument may point into an entry of the very list that is changed
    // next.
    const CString path(lpszPathName);
    // Removing the path first keeps it unique: adding B to A, B, C gives B, A, C. With a maximum
    // of three, adding D then gives D, B, A.
    m_recentFiles.erase(std::remove(m_recentFiles.begin(), m_recentFiles.end(), path), m_recentFiles.end());
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > m_nMaxMRU)
        m_recentFiles.resize(m_nMaxMRU);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    m_templates.emplace_back(pTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const
{
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    CDocTemplate* docTemplate = GetFirstDocTemplate();
    return docTemplate ? docTemplate->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::SetCommandLine(int argc, char** argv)
{
    m_arguments.clear();
    // Converted from the system's encoding to the framework's, like its other texts.
    for (int i = 0; i < argc; ++i)
        m_arguments.push_back(AfxFromUnicode(QString::fromLocal8Bit(argv[i])));
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    for (size_t i = 1; i < m_arguments.size(); ++i) {
        const CString& argument = m_arguments[i];
        // A lone "-" is no flag, and neither is a leading '/', so an absolute path arrives whole.
        // "-x" is passed on as "x" with the flag set.
        const bool flag = argument.GetLength() > 1 && argument.GetAt(0) == '-';
        const char* param = flag ? static_cast<const char*>(argument) + 1 : static_cast<const char*>(argument);
        rCmdInfo.ParseParam(param, flag, i + 1 == m_arguments.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        // OnFileNew returns nothing, so success is judged by whether a main window exists.
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    default:
        return TRUE;
    }
}

void CWinApp::OnFileNew()
{
    OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString fileName;
    if (!AfxPromptFileName(fileName, TRUE, m_pMainWnd))
        return;
    OpenDocumentFile(fileName);
}

void CWinApp::OnAppExit()
{
    // Only asks the frame to close; the loop itself ends in OnMainWindowDestroyed. Without a frame
    // as main window the command does nothing.
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        frame->PostClose();
}

CWinApp* AfxGetApp()
{
    return g_app;
}

const char* AfxGetAppName()
{
    if (g_app && g_app->m_pszAppName)
        return g_app->m_pszAppName;
    // Looked up on use: the string table may be registered after the application object exists.
    const char* title = AfxFindStringResource(AFX_IDS_APP_TITLE);
    // Never null, so callers can use the result directly.
    return title ? title : "";
}
