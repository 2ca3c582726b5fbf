/*
 * Keeps the document's content in the QTextEdit of its rich edit view, which GetView looks up on
 * each call, and not in the document itself. Clearing, loading, saving and the modified state all
 * work on that widget. Without a view Serialize reads and writes nothing, while the other
 * overrides still do the base class's part.
 */
#include "richeditdoc.h"

#include "richeditcntritem.h"
#include "richeditview.h"
#include "rtf.h"

#include <QTextDocument>
#include <QTextEdit>

IMPLEMENT_DYNAMIC(CRichEditDoc, CDocument)

CRichEditView* CRichEditDoc::GetView() const
{
    // The first rich edit view found is used; views of other kinds are passed over.
    for (CView* view : GetViews()) {
        if (view->IsKindOf(RUNTIME_CLASS(CRichEditView)))
            return static_cast<CRichEditView*>(view);
    }
    return nullptr;
}

CRichEditCntrItem* CRichEditDoc::GetInPlaceActiveItem(CView* /*pView*/) const
{
    return nullptr;
}

BOOL CRichEditDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

void CRichEditDoc::DeleteContents()
{
    CRichEditView* view = GetView();
    if (QTextEdit* edit = view ? view->GetRichEditCtrl().GetTextEdit() : nullptr) {
        edit->clear();
        // clear() may keep the insertion point's format when the caret already stands at the
        // start, so it is reset explicitly.
        edit->setCurrentCharFormat(QTextCharFormat());
        edit->document()->setModified(false);
    }
    CDocument::DeleteContents();
}

void CRichEditDoc::Serialize(CArchive& ar)
{
    CRichEditView* view = GetView();
    QTextEdit* edit = view ? view->GetRichEditCtrl().GetTextEdit() : nullptr;
    if (!edit)
        return;
    if (ar.IsStoring()) {
        const std::string rtf = AfxWriteRtf(*edit->document());
        ar.Write(rtf.data(), UINT(rtf.size()));
    } else {
        AfxReadRtf(ar.ReadAll(), *edit->document());
        // Leaves the caret after the loaded text, where further text is appended.
        edit->moveCursor(QTextCursor::End);
    }
}

BOOL CRichEditDoc::IsModified()
{
    CRichEditView* view = GetView();
    // Typing marks only the QTextDocument, so either flag is enough.
    return CDocument::IsModified() || (view && view->GetRichEditCtrl().GetModify());
}

void CRichEditDoc::SetModifiedFlag(BOOL bModified)
{
    // Both flags are set together; clearing only one would leave IsModified returning true.
    CDocument::SetModifiedFlag(bModified);
    if (CRichEditView* view = GetView())
        view->GetRichEditCtrl().SetModify(bModified);
}

void CRichEditDoc::OnUpdateEditLinksMenu(CCmdUI* pCmdUI)
{
    // Links to embedded objects cannot exist here.
    pCmdUI->Enable(FALSE);
}

void CRichEditDoc::OnEditLinks() {}

void CRichEditDoc::OnUpdateObjectVerbMenu(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
}
