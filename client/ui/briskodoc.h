// CBriskoDoc: the document of the chat log. It holds no chat state of its own: its content is
// the log view's text, saved and loaded as RTF.
#pragma once

#include "framework.h"

class CBriskoDoc : public CRichEditDoc {
protected:
    CBriskoDoc();
    DECLARE_DYNCREATE(CBriskoDoc)

public:
    ~CBriskoDoc() override;
    BOOL OnNewDocument() override;
    CRichEditCntrItem* CreateClientItem(REOBJECT* preo) const override;
    void Serialize(CArchive& ar) override;

protected:
    DECLARE_MESSAGE_MAP()
};
