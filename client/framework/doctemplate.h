// Document templates: what a kind of document is made of (document, frame and view classes and
// the resources of its frame), and the opening of documents with them.
#pragma once

#include "cmdtarget.h"
#include "cstring.h"

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // The fields of the template string (resource nIDResource), in order.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    BOOL GetDocString(CString& rString, DocStringIndex index) const;
    // The menu and accelerators used while an embedded object is active in place.
    void SetContainerInfo(UINT nIDOleInPlaceContainer) { m_nIDContainerResource = nIDOleInPlaceContainer; }
    UINT GetContainerInfo() const { return m_nIDContainerResource; }

    // A new document (null path) or the named file; null when that failed (the user was told).
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    // Closes every document; with `bEndSession` without asking.
    virtual void CloseAllDocuments(BOOL bEndSession) = 0;
    virtual void RemoveDocument(CDocument* pDoc) = 0;
    // Offers to save each modified document; FALSE when the user cancelled.
    virtual BOOL SaveAllModified() = 0;

    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* pDoc);
    void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    // Names a new document after the template's document name, else "無題".
    void SetDefaultTitle(CDocument* pDocument);

protected:
    UINT m_nIDResource;
    UINT m_nIDContainerResource = 0;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
};

// A template of a program with one document, one frame and one view at a time; a new or opened
// document reuses them.
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                       const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;

    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void CloseAllDocuments(BOOL bEndSession) override;
    void RemoveDocument(CDocument* pDoc) override;
    BOOL SaveAllModified() override;
    CDocument* GetOnlyDocument() const { return m_pOnlyDoc; }

private:
    CDocument* m_pOnlyDoc = nullptr;
};
