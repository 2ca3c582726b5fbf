// A fresh start of the program for every test: InitInstance as the program runs it (no
// command-line arguments), ExitInstance at the end. Message boxes and modal dialogs are answered
// by hooks the test sets.
#pragma once

#include "briskoapp.h"
#include "briskodoc.h"
#include "briskoview.h"
#include "mainframe.h"
#include "qt_text.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QTextEdit>

#include <vector>

struct ShellTest : ::testing::Test {
    std::vector<AfxMessageBoxCall> boxes;

    void SetUp() override
    {
        AfxSetMessageBoxHook([this](const AfxMessageBoxCall& call) {
            boxes.push_back(call);
            return IDNO;
        });
        ASSERT_TRUE(theApp.InitInstance());
        ASSERT_NE(nullptr, Frame());
    }

    void TearDown() override
    {
        theApp.ExitInstance();
        AfxSetModalHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
    }

    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(theApp.m_pMainWnd); }
    QMainWindow* Window() const { return Frame()->GetMainWindow(); }
    CBriskoView* View() const { return GetChatView(); }
    CBriskoDoc* Doc() const { return dynamic_cast<CBriskoDoc*>(View()->GetDocument()); }
    QTextEdit* Log() const { return View()->GetRichEditCtrl().GetTextEdit(); }
    QDockWidget* SendBar() const
    {
        return qobject_cast<QDockWidget*>(Frame()->GetControlBar(IDW_SEND_BAR)->GetSafeHwnd());
    }
    void Command(UINT id) { Frame()->OnCommand(id, CN_COMMAND); }
    QString Title() const { return Window()->windowTitle(); }
};
