#include "richeditview.h"

#include "richeditdoc.h"

#include <QTextEdit>

IMPLEMENT_DYNAMIC(CRichEditView, CView)

CRichEditView::CRichEditView() = default;

CRichEditView::~CRichEditView()
{
    m_ctrl.ShareWidget(nullptr);
}

CRichEditDoc* CRichEditView::GetDocument() const
{
    CDocument* document = CView::GetDocument();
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
    m_ctrl.ShareWidget(m_pWidget);
    return m_ctrl.GetTextEdit() ? 0 : -1;
}

void CRichEditView::OnDestroy()
{
    CView::OnDestroy();
    m_ctrl.ShareWidget(nullptr);
}

LRESULT CRichEditView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_ctrl.SendMessage(message, wParam, lParam);
}
