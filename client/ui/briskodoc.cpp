/*
 * Adapts the rich edit document of MFC to the log: creation and serialization are left to
 * CRichEditDoc, and embedded objects become CBriskoCntrItem.
 */
#include "briskodoc.h"

#include "briskocntritem.h"

IMPLEMENT_DYNCREATE(CBriskoDoc, CRichEditDoc)

BEGIN_MESSAGE_MAP(CBriskoDoc, CRichEditDoc)
    ON_UPDATE_COMMAND_UI(ID_OLE_EDIT_LINKS, CRichEditDoc::OnUpdateEditLinksMenu)
    ON_COMMAND(ID_OLE_EDIT_LINKS, CRichEditDoc::OnEditLinks)
    ON_UPDATE_COMMAND_UI_RANGE(ID_OLE_VERB_FIRST, ID_OLE_VERB_LAST, CRichEditDoc::OnUpdateObjectVerbMenu)
END_MESSAGE_MAP()

CBriskoDoc::CBriskoDoc() = default;

CBriskoDoc::~CBriskoDoc() = default;

BOOL CBriskoDoc::OnNewDocument()
{
    if (!CRichEditDoc::OnNewDocument())
        return FALSE;
    return TRUE;
}

CRichEditCntrItem* CBriskoDoc::CreateClientItem(REOBJECT* preo) const
{
    // The item's constructor wants a non-const document, while the overridden method is const.
    return new CBriskoCntrItem(preo, const_cast<CBriskoDoc*>(this));
}

void CBriskoDoc::Serialize(CArchive& ar)
{
    CRichEditDoc::Serialize(ar);
}
