/*
 * Builds a document with its frame and view from runtime classes and opens files into them.
 * CSingleDocTemplate keeps at most one document: the first OpenDocumentFile creates the document
 * and then the frame, and later calls reuse both after SaveModified agrees. The document holds a
 * pointer back to its template and reports its own end through RemoveDocument, which clears
 * m_pOnlyDoc.
 */
#include "doctemplate.h"

#include "afxstrings.h"
#include "app.h"
#include "document.h"
#include "frame.h"
#include "view.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                           const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

// Overwrites `rString` even when the result is FALSE, which means that the field is empty.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    // Read on use: the string table may be registered after the template is built.
    rString = AfxExtractSubString(AfxLoadFrameworkString(m_nIDResource), int(index));
    return !rString.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
    auto* document = dynamic_cast<CDocument*>(object);
    // Either there was no object or it is of another class; deleting null is harmless.
    if (!document) {
        delete object;
        return nullptr;
    }
    // OnCloseDocument uses this pointer to tell the template that the document is going.
    document->m_pDocTemplate = this;
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc)
{
    CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (!frame) {
        delete object;
        return nullptr;
    }
    // Tells the frame which view class to create and which document it is for.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = AfxLoadFrameworkString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(title);
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                                       const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // Has to happen in this destructor: closing calls back into RemoveDocument, which is pure
    // virtual in the base class.
    CloseAllDocuments(TRUE);
}

// Returns null both on failure and when the user cancels the save question; in the latter case the
// current document is left as it was.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* document = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    // Decides the later steps: only a frame made in this call is destroyed on failure or given its
    // initial update.
    const bool created = document == nullptr;
    if (created) {
        document = CreateNewDocument();
        if (!document) {
            AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
            return nullptr;
        }
        m_pOnlyDoc = document;
        frame = CreateNewFrame(document);
        if (!frame) {
            AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
            m_pOnlyDoc = nullptr;
            delete document;
            return nullptr;
        }
    } else {
        // One document at a time: it is emptied or replaced in place, after the user agreed.
        if (!document->SaveModified())
            return nullptr;
        // The document does not store its frame, so it is found through the first view; without a
        // view it stays null.
        CView* view = document->GetFirstView();
        frame = view ? view->GetParentFrame() : nullptr;
    }

    if (!lpszPathName || !*lpszPathName) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument()) {
            if (created) {
                frame->DestroyWindow();
                delete frame;
            }
            return nullptr;
        }
    } else {
        if (!document->OnOpenDocument(lpszPathName)) {
            if (created) {
                frame->DestroyWindow();
                delete frame;
            } else if (document->IsModified()) {
                // Loading spoilt the old content: start afresh rather than show half of it.
                SetDefaultTitle(document);
                document->OnNewDocument();
            }
            return nullptr;
        }
        // Only after a successful load, so a failed one neither renames the document nor enters
        // the recent file list.
        document->SetPathName(lpszPathName);
    }

    CWinApp* app = AfxGetApp();
    // Done before the initial update, so code run by that update already finds a main window. An
    // existing main window is not replaced.
    if (created && app && !app->m_pMainWnd)
        app->m_pMainWnd = frame;
    if (created)
        InitialUpdateFrame(frame, document, bMakeVisible);
    else if (frame)
        frame->OnUpdateFrameTitle(TRUE);
    return document;
}

// Asks nothing, whatever the argument; a caller that wants the save question must use
// SaveAllModified first. m_pOnlyDoc is cleared by RemoveDocument during the close.
void CSingleDocTemplate::CloseAllDocuments(BOOL /*bEndSession*/)
{
    if (m_pOnlyDoc)
        m_pOnlyDoc->OnCloseDocument();
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

BOOL CSingleDocTemplate::SaveAllModified()
{
    // With no document there is nothing to save, which counts as agreement.
    return !m_pOnlyDoc || m_pOnlyDoc->SaveModified();
}
