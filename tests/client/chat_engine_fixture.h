// The chat engine in its main window against a scripted loopback peer. Message boxes are answered
// and recorded; the connect dialog is filled with the peer's address and confirmed.
#pragma once

#include "briskoview.h"
#include "loopback_peer.h"
#include "main_window_harness.h"
#include "qt_text.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <string>
#include <vector>

// One line of the log as the user sees it: its text and the colour every part of it has.
struct LogLine {
    QString text;
    QRgb color;
    bool operator==(const LogLine& other) const { return text == other.text && color == other.color; }
};

inline void PrintTo(const LogLine& line, std::ostream* os)
{
    *os << '"' << line.text.toStdString() << "\" #" << std::hex << (line.color & 0xFFFFFF) << std::dec;
}

// The lines of a rich text log; a line whose parts differ in colour gets colour 0x1000000.
inline std::vector<LogLine> LogLinesOf(QTextEdit* log)
{
    std::vector<LogLine> lines;
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        LogLine line{block.text(), 0};
        bool first = true;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QRgb color = fragment.fragment().charFormat().foreground().color().rgb();
            if (first)
                line.color = color;
            else if (color != line.color)
                line.color = 0x1000000;
            first = false;
        }
        lines.push_back(line);
    }
    return lines;
}

// Code page 932 bytes of Unicode text, for the bytes a peer sends.
inline std::string Cp932(const char16_t* text)
{
    return AfxFromUnicode(QString::fromUtf16(text)).Bytes();
}

struct ChatEngineTest : ::testing::Test {
    LoopbackPeer peer;
    MainWindowHarness window;
    CBriskoView* view = nullptr;
    std::vector<AfxMessageBoxCall> boxes;
    // Called while a message box is "shown", that is inside the engine's call that shows it.
    std::function<void(const AfxMessageBoxCall&)> onBox;
    int dialogRuns = 0;
    QString dialogPortOnOpen;
    bool confirmDialog = true;
    QString host = Q(u"127.0.0.1");

    void SetUp() override
    {
        ASSERT_TRUE(window.Create());
        view = GetChatView();
        ASSERT_NE(nullptr, view);
        AfxSetMessageBoxHook([this](const AfxMessageBoxCall& call) {
            boxes.push_back(call);
            if (onBox)
                onBox(call);
            return IDOK;
        });
        AfxSetModalHook([this](QWidget* dialog) { AnswerConnectDialog(dialog); });
    }

    void TearDown() override
    {
        AfxSetMessageBoxHook(nullptr);
        AfxSetModalHook(nullptr);
        window.Destroy();
    }

    void AnswerConnectDialog(QWidget* dialog)
    {
        ++dialogRuns;
        CWnd* dlg = CWnd::FromHandle(dialog);
        ASSERT_NE(nullptr, dlg);
        auto* port = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_PORT)->GetSafeHwnd());
        dialogPortOnOpen = port->text();
        if (!confirmDialog) {
            dlg->OnCommand(IDCANCEL, BN_CLICKED);
            return;
        }
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_HOST)->GetSafeHwnd())->setText(host);
        port->setText(QString::number(peer.Port()));
        dlg->OnCommand(IDOK, BN_CLICKED);
    }

    // The connect command as the menu gives it.
    void ChooseConnect() { window.Command(ID_CONNECT); }
    void ChooseDisconnect() { window.Command(ID_DISCONNECT); }

    // Connects as `handle` in `color` and waits for the login line at the peer.
    void ConnectAs(const char* handle, COLORREF color)
    {
        view->m_dlgConnect.m_strHandle = handle;
        view->m_dlgConnect.m_crColor = color;
        ChooseConnect();
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_nState == STATE_LOGIN_SENT; },
                                    LoopbackPeer::WAIT_MS));
    }
    // Connects and answers the login with an empty delivery block.
    void LogIn(const char* handle = "guest1", COLORREF color = RGB(255, 0, 0))
    {
        ConnectAs(handle, color);
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Pane() == Q(u"接続"); }, LoopbackPeer::WAIT_MS));
    }

    QString Pane() const { return window.ConnectionPaneText(); }
    QString Prompt() const { return window.PromptText(); }
    QTextEdit* Log() const { return view->GetRichEditCtrl().GetTextEdit(); }
    std::vector<LogLine> LogLines() const { return LogLinesOf(Log()); }
    bool WaitLogLines(size_t count)
    {
        return QTest::qWaitFor([&] { return LogLines().size() >= count; }, LoopbackPeer::WAIT_MS);
    }
};
