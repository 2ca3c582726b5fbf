// CRichEditCntrItem: an object embedded in a rich edit document. Embedded objects cannot be
// shown on this platform, so an item only keeps its link to the document.
#pragma once

#include "richeditdoc.h"

class CView;

class CRichEditCntrItem : public CCmdTarget {
    DECLARE_DYNAMIC(CRichEditCntrItem)
public:
    explicit CRichEditCntrItem(REOBJECT* preo = nullptr, CRichEditDoc* pContainer = nullptr);
    ~CRichEditCntrItem() override;

    CRichEditDoc* GetDocument() const { return m_pDocument; }
    // The view the item is active in, or null.
    CView* GetActiveView() const { return nullptr; }
    BOOL IsInPlaceActive() const { return FALSE; }
    void Deactivate() {}

protected:
    CRichEditDoc* m_pDocument;
    REOBJECT m_reobject;
};
