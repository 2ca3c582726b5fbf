/*
 * Ties an embedded OLE object to its CBriskoDoc; GetDocument() can downcast because the
 * constructor takes no other document type.
 */
#include "briskocntritem.h"

#include "briskodoc.h"

IMPLEMENT_SERIAL(CBriskoCntrItem, CRichEditCntrItem, 0)

CBriskoCntrItem::CBriskoCntrItem(REOBJECT* preo, CBriskoDoc* pContainer)
    : CRichEditCntrItem(preo, pContainer)
{
}

CBriskoCntrItem::~CBriskoCntrItem() = default;

CBriskoDoc* CBriskoCntrItem::GetDocument() const
{
    return static_cast<CBriskoDoc*>(CRichEditCntrItem::GetDocument());
}
