// CBriskoView: the creation and destruction of the log view.
#include "briskoview.h"

const char ERROR_CAPTION[] = "エラー";

namespace {

// Half an inch on each side of the printed page.
constexpr int PAGE_MARGIN_TWIPS = 720;

}  // namespace

BOOL CBriskoView::PreCreateWindow(CREATESTRUCT& cs)
{
    return CRichEditView::PreCreateWindow(cs);
}

int CBriskoView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CRichEditView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The log is for reading: lines come from the server only.
    SendMessage(EM_SETREADONLY, TRUE);
    return 0;
}

void CBriskoView::OnInitialUpdate()
{
    CRichEditView::OnInitialUpdate();
    SetMargins(CRect(PAGE_MARGIN_TWIPS, PAGE_MARGIN_TWIPS, PAGE_MARGIN_TWIPS, PAGE_MARGIN_TWIPS));
}

void CBriskoView::OnDestroy()
{
    CRichEditView::OnDestroy();
    CRichEditDoc* pDoc = GetDocument();
    CRichEditCntrItem* pActiveItem = pDoc ? pDoc->GetInPlaceActiveItem(this) : nullptr;
    if (pActiveItem && pActiveItem->GetActiveView() == this)
        pActiveItem->Deactivate();
}
