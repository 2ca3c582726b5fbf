/*
 * Keeps a document's path, title, modified flag and list of views, and moves its contents to and
 * from files. Loading and saving both go through Serialize with an archive, whose state afterwards
 * decides success. Save commands pass through DoFileSave and DoSave to OnSaveDocument, and only a
 * completed save clears the modified flag. Views are linked both ways: the list here and
 * m_pDocument in each view have to change together.
 */
#include "document.h"

#include "afxstrings.h"
#include "app.h"
#include "cp932.h"
#include "doctemplate.h"
#include "filedialog.h"
#include "frame.h"
#include "view.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Paths are held in code page 932, while Qt's file classes take Unicode.
QString FileNameOf(LPCTSTR lpszPathName)
{
    return AfxToUnicode(CString(lpszPathName));
}

void ReportFailure(UINT nIDPrompt)
{
    AfxMessageBox(AfxLoadFrameworkString(nIDPrompt), MB_ICONEXCLAMATION);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Views may outlive the document, so their pointers to it are cleared.
    for (CView* view : m_views)
        view->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    QFile file(FileNameOf(lpszPathName));
    // Opened before DeleteContents, so a file that cannot be opened leaves the present contents
    // alone.
    if (!file.open(QIODevice::ReadOnly)) {
        ReportFailure(AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    // OpenDocumentFile checks this flag after a failed load into a reused document and, if it is
    // set, starts an empty one.
    SetModifiedFlag(TRUE);  // stays set if loading stops half-way
    CArchive archive(&file, CArchive::load);
    archive.m_pDocument = this;
    Serialize(archive);
    if (!archive.IsOK()) {
        ReportFailure(AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    // Written beside the old file and renamed over it: a failed save keeps the old file.
    QSaveFile file(FileNameOf(lpszPathName));
    if (!file.open(QIODevice::WriteOnly)) {
        ReportFailure(AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    CArchive archive(&file, CArchive::store);
    archive.m_pDocument = this;
    Serialize(archive);
    // commit() does the renaming and is reached only if the archive is sound; otherwise QSaveFile
    // discards what was written.
    if (!archive.IsOK() || !file.commit()) {
        ReportFailure(AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::DeleteContents() {}

void CDocument::Serialize(CArchive& /*ar*/) {}

// Ends in `delete this`, so the document must come from `new`, and callers must not touch it
// afterwards.
void CDocument::OnCloseDocument()
{
    // A nested call while closing is under way must do nothing, or the document would be deleted
    // twice.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // Each frame takes its view with it.
    while (!m_views.empty()) {
        CView* view = m_views.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && frame->GetSafeHwnd()) {
            frame->DestroyWindow();
            delete frame;
        }
        // A view that its frame took along has left the list by itself.
        if (!m_views.empty() && m_views.front() == view)
            RemoveView(view);
    }
    DeleteContents();
    // The template has to drop its pointer before the object is gone.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
    delete this;
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

// TRUE means that the caller may go on, which includes the answer No. After Yes, a failed save or
// a cancelled file prompt gives FALSE, so the changes are not lost.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    const CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString prompt;
    // The cast is needed because a variadic call does not convert a CString to the pointer that
    // the format expects.
    prompt.Format(AfxLoadFrameworkString(AFX_IDP_ASK_TO_SAVE), static_cast<const char*>(name));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName;
    // The title is the file's name without its folder.
    int start = 0;
    // For "/data/a.txt" the slashes at 0 and 5 leave `start` at 6, giving "a.txt"; without a slash
    // the whole path becomes the title.
    for (int slash = m_strPathName.Find('/'); slash >= 0; slash = m_strPathName.Find('/', slash + 1))
        start = slash + 1;
    SetTitle(m_strPathName.Mid(start));
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle;
    for (CView* view : m_views) {
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::AddView(CView* pView)
{
    // Adding a view twice keeps one entry, so it is updated once per change.
    if (std::find(m_views.begin(), m_views.end(), pView) == m_views.end())
        m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
    // A view that has since joined another document keeps that link.
    if (pView->m_pDocument == this)
        pView->m_pDocument = nullptr;
}

// The sender is skipped because it made the change itself; a null sender reaches every view.
// OnUpdate must not add or remove views, as that would invalidate the running loop.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    for (CView* view : m_views) {
        if (view != pSender)
            view->OnUpdate(pSender, lHint, pHint);
    }
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    // A copy, because DoFileSave passes a pointer into m_strPathName, which SetPathName overwrites
    // below.
    CString newName = lpszPathName ? CString(lpszPathName) : CString();
    if (newName.IsEmpty()) {
        // The current path is the prompt's starting value.
        newName = m_strPathName;
        CWnd* parent = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
        if (!AfxPromptFileName(newName, FALSE, parent))
            return FALSE;
    }
    if (!OnSaveDocument(newName))
        return FALSE;
    // With `bReplace` FALSE the file is written, but the document keeps its old path and title.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    // A document that has never had a path passes null, which makes DoSave ask for a name.
    return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<const char*>(m_strPathName));
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(nullptr);
}
