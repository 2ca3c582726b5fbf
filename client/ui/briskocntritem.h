// CBriskoCntrItem: an object embedded in the chat log.
#pragma once

#include "framework.h"

class CBriskoDoc;

class CBriskoCntrItem : public CRichEditCntrItem {
    DECLARE_SERIAL(CBriskoCntrItem)
public:
    CBriskoCntrItem(REOBJECT* preo = nullptr, CBriskoDoc* pContainer = nullptr);
    ~CBriskoCntrItem() override;

    CBriskoDoc* GetDocument() const;
};
