/*
 * Ties a view to its frame and document: CreateView makes both links and then the widget, commands
 * the view leaves unhandled go on to the document, and the destructor takes the view off the
 * document's list.
 */
#include "view.h"

#include "document.h"
#include "frame.h"

#include <QWidget>

IMPLEMENT_DYNAMIC(CView, CWnd)

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    return m_pFrame;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* /*pSender*/, LPARAM /*lHint*/, CObject* /*pHint*/)
{
    Invalidate();
}

QWidget* CView::CreateViewWidget(QWidget* parent)
{
    return new QWidget(parent);
}

BOOL CView::CreateView(CFrameWnd* pFrame, CDocument* pDocument)
{
    CREATESTRUCT cs;
    cs.pParent = pFrame;
    if (!PreCreateWindow(cs))
        return FALSE;
    // The frame and document are linked before the widget exists, so CreateViewWidget and OnCreate
    // can already rely on them; a failure below undoes both.
    m_pFrame = pFrame;
    if (pDocument)
        pDocument->AddView(this);
    QWidget* parent = pFrame ? pFrame->GetSafeHwnd() : nullptr;
    if (!CreateFromWidget(CreateViewWidget(parent), cs)) {
        if (pDocument)
            pDocument->RemoveView(this);
        m_pFrame = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI)
{
    // The view first, then the document it shows.
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pCmdUI);
}
