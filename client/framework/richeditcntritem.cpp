/*
 * Copies the caller's REOBJECT if there is one and keeps a non-owning document pointer.
 */
#include "richeditcntritem.h"

IMPLEMENT_DYNAMIC(CRichEditCntrItem, CCmdTarget)

CRichEditCntrItem::CRichEditCntrItem(REOBJECT* preo, CRichEditDoc* pContainer)
    : m_pDocument(pContainer)
{
    if (preo)
        m_reobject = *preo;
}

CRichEditCntrItem::~CRichEditCntrItem() = default;
