// CRichEditView: a view that is a rich-text control showing its CRichEditDoc's content.
#pragma once

#include "geometry.h"
#include "richeditctrl.h"
#include "view.h"

class CRichEditDoc;

class CRichEditView : public CView {
    DECLARE_DYNAMIC(CRichEditView)
public:
    ~CRichEditView() override;

    // The control that the view is.
    CRichEditCtrl& GetRichEditCtrl() const { return const_cast<CRichEditCtrl&>(m_ctrl); }
    CRichEditDoc* GetDocument() const;

    // Page margins in twips (1/1440 inch). They belong to the page, not to the screen.
    void SetMargins(const CRect& rect) { m_rectMargin = rect; }
    CRect GetMargins() const { return m_rectMargin; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;

protected:
    CRichEditView();
    QWidget* CreateViewWidget(QWidget* parent) override;
    // 0 when the control is ready, -1 to refuse creation.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    // Control messages sent to the view reach its control.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The standard edit commands act on the control.
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();
    void OnEditSelectAll();
    void OnUpdateNeedSel(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    CRichEditCtrl m_ctrl;
    CRect m_rectMargin;
};
