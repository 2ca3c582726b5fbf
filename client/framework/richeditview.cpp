/*
 * Makes a QTextEdit the view's own widget and lends it to m_ctrl, so that commands, messages and
 * the document all act on one text. CreateViewWidget makes the widget, OnCreate lends it once the
 * base class has run, and OnDestroy or the destructor takes it back. The edit commands arrive
 * through the message map and do nothing while there is no widget.
 */
#include "richeditview.h"

#include "richeditdoc.h"

#include <QTextEdit>

IMPLEMENT_DYNAMIC(CRichEditView, CView)

BEGIN_MESSAGE_MAP(CRichEditView, CView)
    ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedSel)
    ON_COMMAND(ID_EDIT_CUT, OnEditCut)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedSel)
    ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
    ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
    ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
END_MESSAGE_MAP()

CRichEditView::CRichEditView() = default;

CRichEditView::~CRichEditView()
{
    // Covers a view that is destroyed without OnDestroy having run.
    m_ctrl.ShareWidget(nullptr);
}

CRichEditDoc* CRichEditView::GetDocument() const
{
    CDocument* document = CView::GetDocument();
    // The kind test makes the downcast valid; a missing document or one of another class gives
    // null.
    return document && document->IsKindOf(RUNTIME_CLASS(CRichEditDoc))
               ? static_cast<CRichEditDoc*>(document)
               : nullptr;
}

BOOL CRichEditView::PreCreateWindow(CREATESTRUCT& cs)
{
    return CView::PreCreateWindow(cs);
}

void CRichEditView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
}

QWidget* CRichEditView::CreateViewWidget(QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    edit->setAcceptRichText(false);  // pasted text arrives in the insertion point's format
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    return edit;
}

int CRichEditView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // m_pWidget is set only after the base class's creation, so lending cannot come earlier.
    m_ctrl.ShareWidget(m_pWidget);
    // Null here means that the widget is not a QTextEdit, for instance from an overriding
    // CreateViewWidget, and creation is refused.
    return m_ctrl.GetTextEdit() ? 0 : -1;
}

void CRichEditView::OnDestroy()
{
    CView::OnDestroy();
    m_ctrl.ShareWidget(nullptr);
}

LRESULT CRichEditView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Replaces CView's handling: messages the control does not know end in CWnd::WindowProc on
    // m_ctrl.
    return m_ctrl.SendMessage(message, wParam, lParam);
}

void CRichEditView::OnEditCopy()
{
    if (QTextEdit* edit = m_ctrl.GetTextEdit())
        edit->copy();
}

void CRichEditView::OnEditCut()
{
    // A read-only control refuses by itself.
    if (QTextEdit* edit = m_ctrl.GetTextEdit())
        edit->cut();
}

void CRichEditView::OnEditPaste()
{
    if (QTextEdit* edit = m_ctrl.GetTextEdit())
        edit->paste();
}

void CRichEditView::OnEditUndo()
{
    if (QTextEdit* edit = m_ctrl.GetTextEdit())
        edit->undo();
}

void CRichEditView::OnEditSelectAll()
{
    m_ctrl.SetSel(0, -1);
}

void CRichEditView::OnUpdateNeedSel(CCmdUI* pCmdUI)
{
    // Disables Copy and Cut when nothing is selected or no widget exists.
    QTextEdit* edit = m_ctrl.GetTextEdit();
    pCmdUI->Enable(edit && edit->textCursor().hasSelection());
}
