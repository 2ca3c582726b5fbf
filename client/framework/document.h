// CDocument: the data a frame and its views show, with its file name, title and modified flag.
// New, open and save follow one pattern: the document's Serialize reads or writes a CArchive.
#pragma once

#include "archive.h"
#include "cmdtarget.h"
#include "cstring.h"

#include <vector>

class CDocTemplate;
class CView;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    // Empties the document for a fresh start; FALSE stops the new document.
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize; FALSE (after telling the user) when it could not.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    // Writes the file through Serialize; FALSE (after telling the user) when it could not.
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    virtual void DeleteContents();
    virtual void Serialize(CArchive& ar);
    virtual void OnCloseDocument();

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);
    // Offers to save a modified document; FALSE when the user cancelled.
    virtual BOOL SaveModified();

    const CString& GetPathName() const { return m_strPathName; }
    // Also names the document after the file and, when asked, enters it in the recent-file list.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Saves under `lpszPathName`, or asks for a name when it is null or empty.
    BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    BOOL DoFileSave();

protected:
    void OnFileSave();
    void OnFileSaveAs();

    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;

private:
    bool m_bClosing = false;
    friend class CDocTemplate;
    friend class CSingleDocTemplate;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_views;

    DECLARE_MESSAGE_MAP()
};
