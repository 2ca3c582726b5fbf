// CRichEditDoc: a document whose content is the text of its rich edit view; it is stored as RTF.
#pragma once

#include "document.h"

class CRichEditCntrItem;
class CRichEditView;

// Describes an object embedded in rich text.
struct REOBJECT {
    UINT cbStruct = sizeof(REOBJECT);
    long cp = 0;  // character position of the object
    DWORD dwFlags = 0;
};

class CRichEditDoc : public CDocument {
    DECLARE_DYNAMIC(CRichEditDoc)
public:
    // The view whose control holds the content, or null.
    CRichEditView* GetView() const;
    // A new item for an embedded object; each program makes its own kind.
    virtual CRichEditCntrItem* CreateClientItem(REOBJECT* preo = nullptr) const = 0;
    // The item active in place in `pView`, or null. Embedded objects are not shown here, so no
    // item ever becomes active.
    CRichEditCntrItem* GetInPlaceActiveItem(CView* pView) const;

    BOOL OnNewDocument() override;
    void DeleteContents() override;
    // Writes or reads the view's text as RTF.
    void Serialize(CArchive& ar) override;
    // The control's own modified flag counts with the document's.
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;

    // Standard container command handlers, for the program's message map.
    void OnUpdateEditLinksMenu(CCmdUI* pCmdUI);
    void OnEditLinks();
    void OnUpdateObjectVerbMenu(CCmdUI* pCmdUI);

protected:
    CRichEditDoc() = default;
};
