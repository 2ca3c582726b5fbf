// CView: a window that shows a document inside a frame. Commands it does not handle go on to
// its document.
#pragma once

#include "wnd.h"

class CDocument;
class CFrameWnd;
class QWidget;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame that holds the view, or null.
    CFrameWnd* GetParentFrame() const;

    // Called once the view and its document are ready for the first showing.
    virtual void OnInitialUpdate();
    // The document changed; the base does nothing.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // Builds the view's widget inside `pFrame` for `pDocument` and runs OnCreate; FALSE when
    // PreCreateWindow or OnCreate refused.
    BOOL CreateView(CFrameWnd* pFrame, CDocument* pDocument);

    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) override;

protected:
    CView();
    // The widget of this kind of view; the base makes a plain QWidget.
    virtual QWidget* CreateViewWidget(QWidget* parent);

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};
